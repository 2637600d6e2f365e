// The line reader's DOS line rules, the end-of-file mark, and text-file positioning.
#include "runtime/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/forwarding_platform.h"
#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

using zavo::testing::ScratchDir;

// Counts the seeks that reach the system.
class CountingPlatform : public ForwardingPlatform {
 public:
  CountingPlatform() : ForwardingPlatform(HostPlatform()) {}
  Status Seek(FileId file, std::int64_t offset, SeekFrom from, std::int64_t* position) override {
    if (from != SeekFrom::kCurrent) ++moves;
    return ForwardingPlatform::Seek(file, offset, from, position);
  }
  int moves = 0;
};

std::vector<std::string> ReadAllLines(Platform& platform, const std::string& path) {
  LineReader reader(platform);
  EXPECT_TRUE(reader.OpenRead(path).ok());
  std::vector<std::string> lines;
  Text line;
  for (;;) {
    bool at_end = false;
    EXPECT_TRUE(reader.AtEnd(&at_end).ok());
    if (at_end) break;
    EXPECT_TRUE(reader.ReadLine(line).ok());
    lines.push_back(line.Str());
  }
  EXPECT_TRUE(reader.Close().ok());
  return lines;
}

TEST(LineReaderTest, LineRules) {
  // Each case is read as it stands and, where it ends at a line end or a Ctrl-Z, once more
  // followed by more than one scan window of filler lines, so that its lines are also read where
  // they and what follows them lie whole in the buffer.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string long_line(300, 'x');
  const std::string window_minus_one(LineReader::kScanWindow - 1, 'w');
  const std::string window(LineReader::kScanWindow, 'w');
  const std::vector<Case> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},    // last line without CR LF
      {"a\rb\r", {"a", "b"}},    // CR alone ends a line
      {"a\nb\n", {"a", "b"}},    // so does a bare LF
      {"a\r\n\r\n", {"a", ""}},  // an empty line
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},  // CR, then CR LF
      {"a\r\r\nb\r\n", {"a", "", "b"}},
      {"a\r\n\nb", {"a", "", "b"}},  // only one LF after the CR is skipped
      {"a\r\n\nb\r\n", {"a", "", "b"}},
      {"tab\there\x01\x1F\x7F\xFF\r\n", {"tab\there\x01\x1F\x7F\xFF"}},  // not line ends
      {long_line + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {long_line + "\nnext", {std::string(255, 'x'), "next"}},
      {window_minus_one + "\r\n", {window_minus_one}},
      {window + "\r\n", {window.substr(0, 255)}},
      {window + "x\r\n", {window.substr(0, 255)}},
      {"a\r\nb\x1A"
       "c\r\n",
       {"a", "b"}},  // nothing after a Ctrl-Z is read
      {"\x1A"
       "abc",
       {}},
  };
  const std::string filler_line(80, 'f');
  std::string filler;
  for (int i = 0; i < 4; ++i) filler += filler_line + "\r\n";
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("f", c.bytes);
    EXPECT_EQ(ReadAllLines(HostPlatform(), (dir / "f").string()), c.lines) << c.bytes;

    const bool has_mark = c.bytes.find('\x1A') != std::string::npos;
    if (!has_mark && !c.bytes.empty() && c.bytes.back() != '\r' && c.bytes.back() != '\n') continue;
    dir.Write("f", c.bytes + filler);
    std::vector<std::string> expected = c.lines;
    if (!has_mark) expected.insert(expected.end(), 4, filler_line);
    EXPECT_EQ(ReadAllLines(HostPlatform(), (dir / "f").string()), expected)
        << "followed by filler: " << c.bytes;
  }
}

TEST(LineReaderTest, LinesCrossingBufferBoundaries) {
  // Lines of every length around the buffer size, so that line ends (and the LF after a CR)
  // fall on each side of a refill.
  ScratchDir dir;
  std::string bytes;
  std::vector<std::string> expected;
  const std::size_t target = LineReader::kBufferSize * 2 + 1000;
  for (std::size_t n = 0; bytes.size() < target; ++n) {
    std::string line(n % 70, static_cast<char>('a' + n % 26));
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  dir.Write("f", bytes);
  EXPECT_EQ(ReadAllLines(HostPlatform(), (dir / "f").string()), expected);
}

TEST(LineReaderTest, EndMarkWithTextAfterItIsFound) {
  struct Case {
    std::string bytes;
    std::int64_t offset;
  };
  for (const Case& c :
       {Case{"abc\r\n", -1}, Case{"abc\r\n\x1A", -1}, Case{"abc\r\n\x1A\x1A\x1A", -1},
        Case{"abc\r\n\x1A"
             "x",
             5},
        Case{"ab\x1A\x1A"
             "x\x1A",
             2}}) {
    ScratchDir dir;
    dir.Write("f", c.bytes);
    LineReader reader(HostPlatform());
    ASSERT_TRUE(reader.OpenRead((dir / "f").string()).ok());
    Text line;
    bool at_end = false;
    while (reader.AtEnd(&at_end).ok() && !at_end) ASSERT_TRUE(reader.ReadLine(line).ok());
    std::int64_t offset = 0;
    ASSERT_TRUE(reader.FindTextAfterEndMark(&offset).ok());
    EXPECT_EQ(offset, c.offset) << c.bytes;
  }
}

class LineReaderSeekTest : public ::testing::Test {
 protected:
  // The reader's close could throw only on a simulated crash, which this test has none of.
  ~LineReaderSeekTest() noexcept override = default;
  void SetUp() override {
    for (int n = 0; n < 5000; ++n) {
      std::string line = "RECORD " + std::to_string(n);
      line.resize(62, ' ');
      content_ += line + "\r\n";
    }
    dir_.Write("log", content_);
    ASSERT_TRUE(reader_.OpenRead((dir_ / "log").string()).ok());
  }
  // The next line, without its filling blanks.
  std::string Next() {
    Text line;
    EXPECT_TRUE(reader_.ReadLine(line).ok());
    std::string text = line.Str();
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  ScratchDir dir_;
  std::string content_;
  CountingPlatform platform_;
  LineReader reader_{platform_};
};

TEST_F(LineReaderSeekTest, TargetInsideTheBufferMovesNoFilePointer) {
  EXPECT_EQ(Next(), "RECORD 0");
  const std::size_t buffered = reader_.BufferEnd();
  ASSERT_GT(buffered, 64u * 10);
  const int moves = platform_.moves;
  ASSERT_TRUE(reader_.SeekTextFile(64 * 7));
  EXPECT_EQ(platform_.moves, moves);
  EXPECT_EQ(reader_.BufferEnd(), buffered);
  EXPECT_EQ(Next(), "RECORD 7");
  ASSERT_TRUE(reader_.SeekTextFile(0));  // the first buffered byte
  EXPECT_EQ(platform_.moves, moves);
  EXPECT_EQ(Next(), "RECORD 0");
}

TEST_F(LineReaderSeekTest, TargetJustPastTheBufferRefillsFromThere) {
  EXPECT_EQ(Next(), "RECORD 0");
  const std::int64_t past = static_cast<std::int64_t>(reader_.BufferEnd());
  const int moves = platform_.moves;
  ASSERT_TRUE(reader_.SeekTextFile(past));
  EXPECT_EQ(platform_.moves, moves + 1);
  EXPECT_EQ(reader_.BufferEnd(), 0u);
  EXPECT_EQ(Next(), "RECORD " + std::to_string(past / 64));
}

TEST_F(LineReaderSeekTest, BackwardStepsFromTheEndAndTheFileLength) {
  const std::int64_t size = static_cast<std::int64_t>(content_.size());
  EXPECT_EQ(reader_.TextFileLength(), size);
  ASSERT_TRUE(reader_.SeekTextFile(size));
  bool at_end = false;
  ASSERT_TRUE(reader_.AtEnd(&at_end).ok());
  EXPECT_TRUE(at_end);
  for (int back = 1; back <= 3; ++back) {
    ASSERT_TRUE(reader_.SeekTextFile(size - 64 * back));
    EXPECT_EQ(Next(), "RECORD " + std::to_string(5000 - back));
  }
  EXPECT_EQ(reader_.TextFileLength(), size);  // measuring does not disturb the reading
  EXPECT_EQ(Next(), "RECORD 4998");
}

TEST(LineReaderTest, ClosedReaderRefusesEverything) {
  ScratchDir dir;
  dir.Write("f", "line\r\n");
  LineReader reader(HostPlatform());
  for (int round = 0; round < 2; ++round) {  // never opened, then opened and closed again
    EXPECT_EQ(reader.TextFileLength(), -1);
    EXPECT_FALSE(reader.SeekTextFile(0));
    bool at_end = false;
    EXPECT_FALSE(reader.AtEnd(&at_end).ok());
    std::string_view line;
    EXPECT_FALSE(reader.ReadLine(&line).ok());
    EXPECT_FALSE(reader.Close().ok());
    ASSERT_TRUE(reader.OpenRead((dir / "f").string()).ok());
    EXPECT_EQ(reader.TextFileLength(), 6);
    ASSERT_TRUE(reader.Close().ok());
  }
}

}  // namespace
}  // namespace zavo::dos
