// The lines of a file's bytes as the program reads them: through a LineReader on the fake file
// system, with AtEnd/ReadLine as every operation uses them.
#ifndef ZAVO_FUZZ_LINES_AS_READ_H_
#define ZAVO_FUZZ_LINES_AS_READ_H_

#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "runtime/line_reader.h"
#include "support/fake_file_system.h"

namespace zavo::fuzzing {

inline std::vector<std::string> LinesAsRead(std::string_view bytes) {
  testing::FakeFileSystem platform;
  platform.Put("LOG", bytes);
  dos::LineReader reader(platform);
  Require(reader.OpenRead("LOG").ok(), "the memory file opens");
  std::vector<std::string> lines;
  Text line;
  for (;;) {
    bool at_end = false;
    Require(reader.AtEnd(&at_end).ok(), "AtEnd succeeds on a memory file");
    if (at_end) break;
    Require(reader.ReadLine(line).ok(), "ReadLine succeeds on a memory file");
    lines.push_back(line.Str());
    Require(lines.size() <= bytes.size(), "the reader terminates");
  }
  Require(reader.Close().ok(), "the memory file closes");
  return lines;
}

// Each line followed by CR LF: what an operation writes when it copies the lines as read.
inline std::string WithLineEnds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace zavo::fuzzing

#endif  // ZAVO_FUZZ_LINES_AS_READ_H_
