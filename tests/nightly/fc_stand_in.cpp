// A stand-in for the fc.exe of Windows, for the nightly job under wine, whose fc compares
// nothing and always ends with 0. Only what the shipped Windows command files ask of it:
//   fc /b FILE1 FILE2   exit 0 when the two hold the same bytes, 1 when not, 2 when one
//                       cannot be read
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool Read(const char* name, std::string* text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string first, second;
  if (argc != 4 || std::string(argv[1]) != "/b") {
    std::fprintf(stderr, "FC: stand-in: unknown call\n");
    return 2;
  }
  if (!Read(argv[2], &first) || !Read(argv[3], &second)) {
    std::fprintf(stderr, "FC: cannot open %s or %s\n", argv[2], argv[3]);
    return 2;
  }
  if (first != second) {
    std::printf("Comparing files %s and %s\nFC: the files differ\n", argv[2], argv[3]);
    return 1;
  }
  std::printf("Comparing files %s and %s\nFC: no differences encountered\n", argv[2], argv[3]);
  return 0;
}
