// The line writer's CR LF lines across its buffer, and the fresh file it makes whatever is left
// under the name.
#include "runtime/line_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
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
  // Write adds no line end, so the file ends right after "raw".
  ASSERT_TRUE(writer.Write("raw").ok());
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(dir.Read("out"), "one\r\n\r\nraw");
}

TEST(LineWriterTest, WritesLinesAcrossTheBufferEndAndLongerThanTheBuffer) {
  ScratchDir dir;
  LineWriter writer(HostPlatform());
  ASSERT_TRUE(writer.CreateFresh((dir / "out").string()).ok());
  std::string expected;
  // Lengths run from 0 to 996 and start over, so the buffer's end meets lines at varying places.
  // The changing letter makes a lost or repeated line show up.
  for (std::size_t n = 0; expected.size() < LineWriter::kBufferSize * 2; ++n) {
    const std::string line(n % 997, static_cast<char>('a' + n % 26));
    ASSERT_TRUE(writer.WriteLine(line).ok());
    expected += line + "\r\n";
  }
  // Ten bytes more than the buffer holds: this line cannot fit whole even when the buffer is
  // empty.
  const std::string huge(LineWriter::kBufferSize + 10, 'h');
  ASSERT_TRUE(writer.WriteLine(huge).ok());
  expected += huge + "\r\n";
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(dir.Read("out"), expected);
}

TEST(LineWriterTest, AFreshFileTakesThePlaceOfWhatIsLeftButADirectoryOrAReadOnlyFile) {
  enum class Left { kNothing, kFile, kLink, kDirectory, kReadOnlyFile };
  const struct {
    Left left;
    bool made;
  } cases[] = {
      {Left::kNothing, true},    {Left::kFile, true},          {Left::kLink, true},
      {Left::kDirectory, false}, {Left::kReadOnlyFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.left));
    ScratchDir dir;
    // The target of the link case, written in every case so that the check at the end of the loop
    // holds for all of them.
    dir.Write("OTHER", "other");
    if (c.left == Left::kFile || c.left == Left::kReadOnlyFile) dir.Write("ZAVOLOG.TMP", "old");
    // Must follow the write of "old", which needs the file still writable.
    if (c.left == Left::kReadOnlyFile) zavo::testing::MakeReadOnly(dir / "ZAVOLOG.TMP");
    if (c.left == Left::kDirectory) std::filesystem::create_directory(dir / "ZAVOLOG.TMP");
    if (c.left == Left::kLink &&
        !zavo::testing::MakeSymbolicLink(dir / "OTHER", dir / "ZAVOLOG.TMP")) {
      continue;  // the host makes no symbolic links
    }
    LineWriter writer(HostPlatform());
    // On success the old content is gone, whether the name was free, a file or a link; on refusal
    // the status carries the host's error.
    const Status s = writer.CreateFresh((dir / "ZAVOLOG.TMP").string());
    EXPECT_EQ(s.ok(), c.made);
    if (c.left == Left::kDirectory) {
      EXPECT_EQ(s.host_error(), EISDIR);
    }
    if (c.made) {
      ASSERT_TRUE(writer.WriteLine("new").ok());
      ASSERT_TRUE(writer.Close().ok());
      EXPECT_EQ(dir.Read("ZAVOLOG.TMP"), "new\r\n");
    } else if (c.left == Left::kReadOnlyFile) {
      // A refused creation must not have emptied the file first.
      EXPECT_EQ(dir.Read("ZAVOLOG.TMP"), "old");
    }
    // In the link case CreateFresh has to replace the link itself. Opening through it would put
    // "new" into OTHER.
    EXPECT_EQ(dir.Read("OTHER"), "other") << "a file was written through a link";
  }
}

}  // namespace
}  // namespace zavo::dos
