// Fuzzes the line reader: any bytes, served in chunks of any size, read line by line with
// AtEnd/ReadLine and compared with a plain byte-by-byte reading of the DOS text rules.
//
// Input: the first byte chooses the largest read the file hands out (0 = the whole file at once,
// otherwise 1..255 bytes); the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "runtime/line_reader.h"
#include "support/fake_file_system.h"

namespace zavo::fuzzing {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kMark = 0x1A;

struct ExpectedReading {
  std::vector<std::string> lines;
  std::int64_t text_after_mark = -1;  // offset of the stopping Ctrl-Z when text follows it
};

// The DOS text rules one byte at a time: a line ends at CR (and one LF after it), at LF, or
// before a Ctrl-Z, which ends the file; at most 255 characters of a line are kept.
ExpectedReading ReadByRules(std::string_view data) {
  ExpectedReading expected;
  std::size_t at = 0;
  while (at < data.size() && data[at] != kMark) {
    std::string line;
    while (at < data.size() && data[at] != kCr && data[at] != kLf && data[at] != kMark) {
      if (line.size() < Text::kCapacity) line += data[at];
      ++at;
    }
    if (at < data.size() && data[at] == kCr) {
      ++at;
      if (at < data.size() && data[at] == kLf) ++at;
    } else if (at < data.size() && data[at] == kLf) {
      ++at;
    }
    expected.lines.push_back(line);
  }
  if (at < data.size() && data.find_first_not_of(kMark, at) != std::string_view::npos) {
    expected.text_after_mark = static_cast<std::int64_t>(at);
  }
  return expected;
}

}  // namespace
}  // namespace zavo::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavo;
  using namespace zavo::fuzzing;
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t chunk = data[0] == 0 ? file.size() : data[0];

  testing::FakeFileSystem platform;
  platform.Put("CALLER", file);
  platform.largest_read = std::max<std::size_t>(chunk, 1);
  dos::LineReader reader(platform);
  Require(reader.OpenRead("CALLER").ok(), "the memory file opens");
  std::vector<std::string> lines;
  Text line;
  for (;;) {
    bool at_end = false;
    Require(reader.AtEnd(&at_end).ok(), "AtEnd succeeds");
    if (at_end) break;
    Require(reader.ReadLine(line).ok(), "ReadLine succeeds");
    Require(line.Size() <= 255, "a line holds at most 255 characters");
    for (std::size_t i = 0; i < line.Size(); ++i) {
      Require(line[i] != kCr && line[i] != kLf && line[i] != kMark,
              "a line holds no CR, LF or Ctrl-Z");
    }
    lines.push_back(line.Str());
    Require(lines.size() <= file.size(), "every line read consumes a byte: the reader ends");
  }
  std::int64_t text_after_mark = 0;
  Require(reader.FindTextAfterEndMark(&text_after_mark).ok(), "FindTextAfterEndMark succeeds");
  Require(text_after_mark == -1 ||
              (text_after_mark >= 0 && static_cast<std::size_t>(text_after_mark) < file.size() &&
               file[static_cast<std::size_t>(text_after_mark)] == kMark),
          "the end-mark offset is -1 or the offset of a Ctrl-Z");
  Require(reader.Close().ok(), "the reader closes");

  const ExpectedReading expected = ReadByRules(file);
  Require(lines == expected.lines, "the lines read follow the DOS text rules");
  Require(text_after_mark == expected.text_after_mark,
          "text after the stopping Ctrl-Z is found exactly when it is there");
  return 0;
}
