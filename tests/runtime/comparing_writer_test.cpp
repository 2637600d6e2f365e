// The comparing writer's comparison with the file it will replace: the original's bytes are taken
// from the buffer of the line reader that passes the original through, so a pass whose result
// equals the original reads it once.
#include "runtime/comparing_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/forwarding_platform.h"
#include "runtime/line_reader.h"
#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

using zavo::testing::ScratchDir;

constexpr std::size_t kBuffer = LineReader::kBufferSize;

// Counts the bytes read from every file.
class ReadCountingPlatform : public ForwardingPlatform {
 public:
  ReadCountingPlatform() : ForwardingPlatform(HostPlatform()) {}
  Status Read(FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    const Status s = ForwardingPlatform::Read(file, buffer, size, got);
    bytes_read += static_cast<std::int64_t>(*got);
    return s;
  }
  std::int64_t bytes_read = 0;
};

// How the pass takes the input: line by line; whole lines of the buffer at a time; or line by
// line after a look at the log's end (as the purge pass does) and from its second line on, so
// that the input's file position was moved from outside before the first write.
enum class Pass { kLines, kBlocks, kLinesAfterSeek };

struct Outcome {
  bool same = false;
  std::string written;
  std::int64_t bytes_read = 0;
};

// `count` records of 62 characters and CR LF.
std::string Records(std::size_t count) {
  std::string log;
  for (std::size_t i = 0; i < count; ++i) {
    log += std::string(62, static_cast<char>('A' + i % 26)) + "\r\n";
  }
  return log;
}

// Lines of 0 to 69 characters, so that lines lie across the buffer's ends.
std::string UnevenLines(std::size_t size) {
  std::string log;
  for (std::size_t n = 0; log.size() < size; ++n) {
    log += std::string(n % 70, static_cast<char>('a' + n % 26)) + "\r\n";
  }
  return log;
}

// `log` with the first character of text at or after `offset` changed.
std::string ChangedAt(std::string log, std::size_t offset) {
  while (log[offset] == '\r' || log[offset] == '\n') ++offset;
  log[offset] = log[offset] == '#' ? '$' : '#';
  return log;
}

// The lines of `bytes`, each of which ends in CR LF.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Passes `original` (lines ending in CR LF) through a reader into a writer that compares with
// it, writing `result` instead: wherever the result has the input's bytes, they are written as
// the input holds them (a view of its buffer), otherwise as a copy.
Outcome RunPass(const std::string& original, const std::string& result, Pass pass) {
  ScratchDir dir;
  dir.Write("LOG", original);
  const std::string log = (dir / "LOG").string();
  ReadCountingPlatform platform;
  LineReader input(platform);
  ComparingWriter output(platform);
  EXPECT_TRUE(input.OpenRead(log).ok());
  EXPECT_TRUE(output.output().CreateFresh((dir / "OUT").string()).ok());
  EXPECT_TRUE(output.CompareWith(log, input).ok());
  const std::vector<std::string> wanted = LinesOf(result);
  std::size_t line_index = 0;
  if (pass == Pass::kLinesAfterSeek && original.size() >= 64 && !wanted.empty()) {
    // A look at the end, then the pass from the second line on, the first written as a copy.
    std::string_view last;
    EXPECT_TRUE(input.SeekTextFile(static_cast<std::int64_t>(original.size()) - 64));
    EXPECT_TRUE(input.ReadLine(&last).ok());
    EXPECT_TRUE(input.SeekTextFile(static_cast<std::int64_t>(original.find("\r\n") + 2)));
    EXPECT_TRUE(output.WriteLine(wanted[0]).ok());
    line_index = 1;
  }
  std::size_t offset = 0;
  for (;;) {
    bool at_end = false;
    EXPECT_TRUE(input.AtEnd(&at_end).ok());
    if (at_end) break;
    const std::string_view buffered = input.Buffered();
    const std::size_t whole = buffered.rfind('\n') + 1;  // 0 when no line ends in the buffer
    if (pass == Pass::kBlocks && whole > 0) {
      const std::string_view block = buffered.substr(0, whole);
      input.Skip(whole);
      if (offset < result.size()) {
        const std::string_view as_wanted = std::string_view(result).substr(offset, whole);
        EXPECT_TRUE(output.WriteLines(as_wanted == block ? block : as_wanted).ok());
      }
      offset += whole;
      continue;
    }
    std::string_view line;
    EXPECT_TRUE(input.ReadLine(&line).ok());
    if (pass == Pass::kBlocks) {
      if (offset < result.size()) {
        EXPECT_TRUE(output.Write(std::string_view(result).substr(offset, line.size() + 2)).ok());
      }
      offset += line.size() + 2;
      continue;
    }
    if (line_index < wanted.size()) {
      const std::string& want = wanted[line_index];
      EXPECT_TRUE(output.WriteLine(want == line ? line : std::string_view(want)).ok());
    }
    ++line_index;
  }
  if (pass == Pass::kBlocks) {
    if (offset < result.size()) {
      EXPECT_TRUE(output.Write(result.substr(offset)).ok());
    }
  } else {
    for (; line_index < wanted.size(); ++line_index) {
      EXPECT_TRUE(output.WriteLine(wanted[line_index]).ok());
    }
  }
  EXPECT_TRUE(output.EndComparison().ok());
  Outcome outcome;
  outcome.same = output.SameAsOriginal();
  EXPECT_TRUE(output.output().Close().ok());
  EXPECT_TRUE(input.Close().ok());
  outcome.bytes_read = platform.bytes_read;
  outcome.written = dir.Read("OUT");
  EXPECT_EQ(dir.Read("LOG"), original);
  return outcome;
}

TEST(ComparingWriterTest, ResultIsWrittenWholeFromTheFirstDifference) {
  struct Case {
    const char* what;
    std::string original;
    std::string result;
  };
  const std::string records = Records(3 * kBuffer / 64 + 100);  // three buffers and a bit
  const std::string uneven = UnevenLines(2 * kBuffer + 1000);
  const std::vector<Case> cases = {
      {"empty, equal", "", ""},
      {"empty log, one record written", "", Records(1)},
      {"short log, equal", Records(10), Records(10)},
      {"records over several buffers, equal", records, records},
      {"lines across the buffer's ends, equal", uneven, uneven},
      {"difference at the first byte", records, ChangedAt(records, 0)},
      {"difference in the first buffer's last record", records, ChangedAt(records, kBuffer - 3)},
      {"difference at the second buffer's first byte", records, ChangedAt(records, kBuffer)},
      {"difference in a line across a buffer's end", uneven, ChangedAt(uneven, kBuffer - 1)},
      {"difference just past a buffer's end", uneven, ChangedAt(uneven, kBuffer + 1)},
      {"difference in the last record", records, ChangedAt(records, records.size() - 3)},
      {"result shorter: the last record left out", records, records.substr(0, records.size() - 64)},
      {"result longer: one record more", records, records + Records(1)},
      {"result shorter by a line across a buffer's end", uneven,
       uneven.substr(0, uneven.rfind("\r\n", kBuffer - 1) + 2)},
  };
  for (const Case& c : cases) {
    for (const Pass pass : {Pass::kLines, Pass::kBlocks, Pass::kLinesAfterSeek}) {
      const Outcome outcome = RunPass(c.original, c.result, pass);
      const bool equal = c.result == c.original;
      EXPECT_EQ(outcome.same, equal) << c.what << ", pass " << static_cast<int>(pass);
      // An equal result writes nothing; any other is written whole, the equal start included.
      EXPECT_EQ(outcome.written, equal ? "" : c.result)
          << c.what << ", pass " << static_cast<int>(pass);
    }
  }
}

TEST(ComparingWriterTest, EqualResultReadsTheOriginalOnce) {
  // Records on the buffer's grid lie whole in one buffer: nothing is read but the pass's reads.
  const std::string records = Records(3 * kBuffer / 64 + 100);
  for (const Pass pass : {Pass::kLines, Pass::kBlocks}) {
    const Outcome outcome = RunPass(records, records, pass);
    EXPECT_TRUE(outcome.same);
    EXPECT_EQ(outcome.bytes_read, static_cast<std::int64_t>(records.size()))
        << "pass " << static_cast<int>(pass);
  }
  // A line across a buffer's end was partly read before the refill: only that part is read
  // again, a line's length at each of the buffer's ends.
  const std::string uneven = UnevenLines(3 * kBuffer + 1000);
  for (const Pass pass : {Pass::kLines, Pass::kBlocks, Pass::kLinesAfterSeek}) {
    const Outcome outcome = RunPass(uneven, uneven, pass);
    EXPECT_TRUE(outcome.same);
    const std::int64_t size = static_cast<std::int64_t>(uneven.size());
    const std::int64_t refills = size / static_cast<std::int64_t>(kBuffer) + 1;
    EXPECT_GE(outcome.bytes_read, size);
    EXPECT_LE(outcome.bytes_read, size + refills * 72 + (pass == Pass::kLinesAfterSeek ? 64 : 0))
        << "pass " << static_cast<int>(pass);
  }
}

}  // namespace
}  // namespace zavo::dos
