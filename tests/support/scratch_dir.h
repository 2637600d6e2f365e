// A scratch directory for one test, removed with everything in it when the test ends. A file
// that cannot be made, written or read throws std::runtime_error: the test framework reports it
// as a failure of the test, the fuzzer as a crash.
#ifndef ZAVO_TESTS_SUPPORT_SCRATCH_DIR_H_
#define ZAVO_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zavo::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes `bytes` to the file `name` (below the directory), creating directories as needed.
  void Write(std::string_view name, std::string_view bytes) const;
  // The whole content of `name`.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // Removes everything in the directory, which stays.
  void Empty() const;

 private:
  std::filesystem::path path_;
};

// Clears the write permission of a file for everyone: on Windows the read-only attribute.
void MakeReadOnly(const std::filesystem::path& path);

// Makes `link` a symbolic link to `target`; false where the host cannot (wine makes none, and
// Windows only with Developer Mode or the privilege), and a test skips with kNoSymbolicLinks.
bool MakeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link);
inline constexpr const char* kNoSymbolicLinks =
    "this host cannot make symbolic links (wine cannot; Windows needs Developer Mode or the "
    "symbolic-link privilege): run this test on Linux or on such a Windows host";

// Makes `directory` the current directory for the life of the object, also when an exception
// ends it early.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& directory);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Reads a whole file.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The name and content of every regular file in `directory` (not below it).
std::map<std::string, std::string> FilesIn(const std::filesystem::path& directory);
// The name of every entry in `directory`, whatever its kind, in name order.
std::vector<std::string> NamesIn(const std::filesystem::path& directory);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_SCRATCH_DIR_H_
