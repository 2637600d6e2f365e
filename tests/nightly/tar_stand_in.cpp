// A stand-in for the tar.exe that Windows ships, for the nightly job under wine (which has none).
// It keeps an "archive" as a directory of that name holding one file per member, and does what
// the shipped Windows command files ask of tar, with tar's own effect on an archive:
//   tar -tf ARCHIVE MEMBER      exit 0 when the archive holds MEMBER, 1 otherwise
//   tar -rf ARCHIVE MEMBER      adds MEMBER; one already there stays, and the new one is added as
//                               MEMBER.2, MEMBER.3, ... (tar appends a second member of the name)
//   tar -a -cf ARCHIVE MEMBER   writes the archive anew with MEMBER alone (tar -c replaces it)
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "tar: %s\n", text.c_str());
  return 1;
}

int Add(const fs::path& archive, const fs::path& member) {
  std::error_code error;
  fs::create_directories(archive, error);
  fs::path stored = archive / member.filename();
  for (int copy = 2; fs::exists(stored); ++copy) {
    stored = archive / (member.filename().string() + "." + std::to_string(copy));
  }
  if (!fs::copy_file(member, stored, error)) return Fail(member.string() + ": " + error.message());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "-tf") {
    return fs::is_regular_file(fs::path(argv[2]) / argv[3])
               ? 0
               : Fail(std::string(argv[3]) + ": Not found in archive");
  }
  if (argc == 4 && mode == "-rf") return Add(argv[2], argv[3]);
  if (argc == 5 && mode == "-a" && std::string(argv[2]) == "-cf") {
    std::error_code error;
    fs::remove_all(argv[3], error);
    return Add(argv[3], argv[4]);
  }
  return Fail("stand-in: unknown call");
}
