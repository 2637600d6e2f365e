// The text channel's DOS line rules, append's Ctrl-Z cut, and text-file positioning.
#include "dos/text_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "dos/file_queries.h"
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
  TextChannel channel(platform);
  EXPECT_TRUE(channel.OpenRead(path).ok());
  std::vector<std::string> lines;
  Text line;
  for (;;) {
    bool at_end = false;
    EXPECT_TRUE(channel.AtEnd(&at_end).ok());
    if (at_end) break;
    EXPECT_TRUE(channel.ReadLine(line).ok());
    lines.push_back(line.Str());
  }
  EXPECT_TRUE(channel.Close().ok());
  return lines;
}

TEST(TextChannelTest, LineRules) {
  // Each case is read as it stands and, where it ends at a line end or a Ctrl-Z, once more
  // followed by more than one scan window of filler lines, so that its lines are also read where
  // they and what follows them lie whole in the buffer.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string long_line(300, 'x');
  const std::string window_minus_one(TextChannel::kScanWindow - 1, 'w');
  const std::string window(TextChannel::kScanWindow, 'w');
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

TEST(TextChannelTest, LinesCrossingBufferBoundaries) {
  // Lines of every length around the buffer size, so that line ends (and the LF after a CR)
  // fall on each side of a refill.
  ScratchDir dir;
  std::string bytes;
  std::vector<std::string> expected;
  const std::size_t target = TextChannel::kBufferSize * 2 + 1000;
  for (std::size_t n = 0; bytes.size() < target; ++n) {
    std::string line(n % 70, static_cast<char>('a' + n % 26));
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  dir.Write("f", bytes);
  EXPECT_EQ(ReadAllLines(HostPlatform(), (dir / "f").string()), expected);
}

TEST(TextChannelTest, WritesLinesWithCrLf) {
  ScratchDir dir;
  TextChannel channel(HostPlatform());
  ASSERT_TRUE(channel.CreateFresh((dir / "out").string()).ok());
  ASSERT_TRUE(channel.WriteLine("one").ok());
  ASSERT_TRUE(channel.WriteLine("").ok());
  ASSERT_TRUE(channel.Write("raw").ok());
  ASSERT_TRUE(channel.Close().ok());
  EXPECT_EQ(dir.Read("out"), "one\r\n\r\nraw");
}

TEST(TextChannelTest, WritesLinesAcrossTheBufferEndAndLongerThanTheBuffer) {
  ScratchDir dir;
  TextChannel channel(HostPlatform());
  ASSERT_TRUE(channel.CreateFresh((dir / "out").string()).ok());
  std::string expected;
  for (std::size_t n = 0; expected.size() < TextChannel::kBufferSize * 2; ++n) {
    const std::string line(n % 997, static_cast<char>('a' + n % 26));
    ASSERT_TRUE(channel.WriteLine(line).ok());
    expected += line + "\r\n";
  }
  const std::string huge(TextChannel::kBufferSize + 10, 'h');
  ASSERT_TRUE(channel.WriteLine(huge).ok());
  expected += huge + "\r\n";
  ASSERT_TRUE(channel.Close().ok());
  EXPECT_EQ(dir.Read("out"), expected);
}

TEST(TextChannelTest, EndMarkWithTextAfterItIsFound) {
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
    TextChannel channel(HostPlatform());
    ASSERT_TRUE(channel.OpenRead((dir / "f").string()).ok());
    Text line;
    bool at_end = false;
    while (channel.AtEnd(&at_end).ok() && !at_end) ASSERT_TRUE(channel.ReadLine(line).ok());
    std::int64_t offset = 0;
    ASSERT_TRUE(channel.FindTextAfterEndMark(&offset).ok());
    EXPECT_EQ(offset, c.offset) << c.bytes;
  }
}

TEST(TextChannelTest, AppendCutsOnlyATrailingRunOfEndMarks) {
  struct Case {
    std::string before;
    std::int64_t text_after_mark;
    std::string after;  // after appending "new"
  };
  const std::string body(200, 'x');
  const std::vector<Case> cases = {
      {body, -1, body + "new\r\n"},
      {body + "\x1A", -1, body + "new\r\n"},
      {body + "\x1A\x1A\x1A", -1, body + "new\r\n"},
      {body + "\x1A"
              "tail",
       200,
       body + "\x1A"
              "tail"},  // refused: text would be cut
      // A Ctrl-Z further back than 128 bytes from the end is not looked at.
      {"\x1A" + body, -1, "\x1A" + body + "new\r\n"},
      // A trailing run longer than the 128 bytes looked at goes whole, at every length around
      // the chunk the run is traced back in.
      {body + std::string(128, '\x1A'), -1, body + "new\r\n"},
      {body + std::string(129, '\x1A'), -1, body + "new\r\n"},
      {body + std::string(192, '\x1A'), -1, body + "new\r\n"},
      {body + std::string(256, '\x1A'), -1, body + "new\r\n"},
      {body + std::string(1000, '\x1A'), -1, body + "new\r\n"},
      {std::string(300, '\x1A'), -1, "new\r\n"},  // nothing but the mark
      {"\x1A" + body + std::string(300, '\x1A'), -1, "\x1A" + body + "new\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("log", c.before);
    TextChannel channel(HostPlatform());
    std::int64_t text_after_mark = 0;
    ASSERT_TRUE(channel.OpenAppend((dir / "log").string(), &text_after_mark).ok());
    EXPECT_EQ(text_after_mark, c.text_after_mark);
    if (text_after_mark < 0) {
      ASSERT_TRUE(channel.WriteLine("new").ok());
      ASSERT_TRUE(channel.Close().ok());
    } else {
      EXPECT_EQ(channel.mode(), TextChannel::Mode::kClosed);
    }
    EXPECT_EQ(dir.Read("log"), c.after);
  }
}

class SeekTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < 5000; ++n) {
      std::string line = "RECORD " + std::to_string(n);
      line.resize(62, ' ');
      content_ += line + "\r\n";
    }
    dir_.Write("log", content_);
    ASSERT_TRUE(channel_.OpenRead((dir_ / "log").string()).ok());
  }
  // The next line, without its filling blanks.
  std::string Next() {
    Text line;
    EXPECT_TRUE(channel_.ReadLine(line).ok());
    std::string text = line.Str();
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  ScratchDir dir_;
  std::string content_;
  CountingPlatform platform_;
  TextChannel channel_{platform_};
};

TEST_F(SeekTextFileTest, TargetInsideTheBufferMovesNoFilePointer) {
  EXPECT_EQ(Next(), "RECORD 0");
  const std::size_t buffered = channel_.BufferEnd();
  ASSERT_GT(buffered, 64u * 10);
  const int moves = platform_.moves;
  ASSERT_TRUE(channel_.SeekTextFile(64 * 7));
  EXPECT_EQ(platform_.moves, moves);
  EXPECT_EQ(channel_.BufferEnd(), buffered);
  EXPECT_EQ(Next(), "RECORD 7");
  ASSERT_TRUE(channel_.SeekTextFile(0));  // the first buffered byte
  EXPECT_EQ(platform_.moves, moves);
  EXPECT_EQ(Next(), "RECORD 0");
}

TEST_F(SeekTextFileTest, TargetJustPastTheBufferRefillsFromThere) {
  EXPECT_EQ(Next(), "RECORD 0");
  const std::int64_t past = static_cast<std::int64_t>(channel_.BufferEnd());
  const int moves = platform_.moves;
  ASSERT_TRUE(channel_.SeekTextFile(past));
  EXPECT_EQ(platform_.moves, moves + 1);
  EXPECT_EQ(channel_.BufferEnd(), 0u);
  EXPECT_EQ(Next(), "RECORD " + std::to_string(past / 64));
}

TEST_F(SeekTextFileTest, BackwardStepsFromTheEndAndTheFileLength) {
  const std::int64_t size = static_cast<std::int64_t>(content_.size());
  EXPECT_EQ(channel_.TextFileLength(), size);
  ASSERT_TRUE(channel_.SeekTextFile(size));
  bool at_end = false;
  ASSERT_TRUE(channel_.AtEnd(&at_end).ok());
  EXPECT_TRUE(at_end);
  for (int back = 1; back <= 3; ++back) {
    ASSERT_TRUE(channel_.SeekTextFile(size - 64 * back));
    EXPECT_EQ(Next(), "RECORD " + std::to_string(5000 - back));
  }
  EXPECT_EQ(channel_.TextFileLength(), size);  // measuring does not disturb the reading
  EXPECT_EQ(Next(), "RECORD 4998");
}

TEST(FileQueriesTest, SeekOnAWritingChannelAndLengthOfAClosedOne) {
  ScratchDir dir;
  TextChannel channel(HostPlatform());
  EXPECT_EQ(channel.TextFileLength(), -1);
  ASSERT_TRUE(channel.CreateFresh((dir / "out").string()).ok());
  EXPECT_FALSE(channel.SeekTextFile(0));
  ASSERT_TRUE(channel.WriteLine("buffered").ok());
  EXPECT_EQ(channel.TextFileLength(), 0);  // bytes still in the buffer are not counted
  ASSERT_TRUE(channel.Close().ok());
}

TEST(FileQueriesTest, FileIsPresentOnlyForOrdinaryFiles) {
  ScratchDir dir;
  dir.Write("file", "x");
  dir.Write("Mixed.Case", "x");
  std::filesystem::create_directory(dir / "dir");
  const bool links = testing::MakeSymbolicLink(dir / "file", dir / "link") &&
                     testing::MakeSymbolicLink(dir / "missing", dir / "dangling");
  const std::string base = dir.path().string() + "/";
  EXPECT_TRUE(FileIsPresent(HostPlatform(), base + "file"));
  EXPECT_TRUE(FileIsPresent(HostPlatform(), base + "FILE"));  // names are case-insensitive
  EXPECT_TRUE(FileIsPresent(HostPlatform(), base + "MIXED.CASE"));
  EXPECT_FALSE(FileIsPresent(HostPlatform(), base + "dir"));
  if (links) {
    EXPECT_TRUE(FileIsPresent(HostPlatform(), base + "link"));
    EXPECT_FALSE(FileIsPresent(HostPlatform(), base + "dangling"));
  } else {
    std::cout << "links not checked: " << testing::kNoSymbolicLinks << '\n';
  }
  EXPECT_FALSE(FileIsPresent(HostPlatform(), base + "missing"));
  EXPECT_FALSE(FileIsPresent(HostPlatform(), ""));
  std::string dos_style = base + "file";
  std::replace(dos_style.begin(), dos_style.end(), '/', '\\');
  EXPECT_TRUE(FileIsPresent(HostPlatform(), dos_style));
}

}  // namespace
}  // namespace zavo::dos
