// The line writer's CR LF lines across its buffer.
#include "runtime/line_writer.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace zavo::dos
