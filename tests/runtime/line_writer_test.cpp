// The line writer's CR LF lines across its buffer, and append's Ctrl-Z cut.
#include "runtime/line_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

using zavo::testing::ScratchDir;

TEST(LineWriterTest, WritesLinesWithCrLf) {
  ScratchDir dir;
  LineWriter writer(HostPlatform());
  ASSERT_TRUE(writer.CreateFresh((dir / "out").string()).ok());
  ASSERT_TRUE(writer.WriteLine("one").ok());
  ASSERT_TRUE(writer.WriteLine("").ok());
  ASSERT_TRUE(writer.Write("raw").ok());
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(dir.Read("out"), "one\r\n\r\nraw");
}

TEST(LineWriterTest, WritesLinesAcrossTheBufferEndAndLongerThanTheBuffer) {
  ScratchDir dir;
  LineWriter writer(HostPlatform());
  ASSERT_TRUE(writer.CreateFresh((dir / "out").string()).ok());
  std::string expected;
  for (std::size_t n = 0; expected.size() < LineWriter::kBufferSize * 2; ++n) {
    const std::string line(n % 997, static_cast<char>('a' + n % 26));
    ASSERT_TRUE(writer.WriteLine(line).ok());
    expected += line + "\r\n";
  }
  const std::string huge(LineWriter::kBufferSize + 10, 'h');
  ASSERT_TRUE(writer.WriteLine(huge).ok());
  expected += huge + "\r\n";
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(dir.Read("out"), expected);
}

TEST(LineWriterTest, AppendCutsOnlyATrailingRunOfEndMarks) {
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
    LineWriter writer(HostPlatform());
    std::int64_t text_after_mark = 0;
    ASSERT_TRUE(writer.OpenAppend((dir / "log").string(), &text_after_mark).ok());
    EXPECT_EQ(text_after_mark, c.text_after_mark);
    if (text_after_mark < 0) {
      ASSERT_TRUE(writer.WriteLine("new").ok());
      ASSERT_TRUE(writer.Close().ok());
    } else {
      EXPECT_FALSE(writer.is_open());
    }
    EXPECT_EQ(dir.Read("log"), c.after);
  }
}

}  // namespace
}  // namespace zavo::dos
