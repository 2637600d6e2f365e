// Reading a stretch whole: however few bytes each system read hands out, the stretch is read up
// to its size or the file's end, and a failing read still counts what came before it.
#include "runtime/read_full.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "dos/forwarding_platform.h"
#include "support/fake_file_system.h"

namespace zavo::dos {
namespace {

// Fails the read numbered `failing` (from 1) of every file.
class FailingReadPlatform : public ForwardingPlatform {
 public:
  FailingReadPlatform(Platform& target, int failing)
      : ForwardingPlatform(target), failing_(failing) {}
  Status Read(FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    if (++reads == failing_) return Status::Error(EIO);
    return ForwardingPlatform::Read(file, buffer, size, got);
  }
  int reads = 0;

 private:
  const int failing_;
};

TEST(ReadFullTest, ReadsUpToTheSizeOrTheEndWhateverEachReadHandsOut) {
  struct Case {
    std::size_t largest_read;
    std::size_t size;  // asked for, of a file of 10 bytes
    std::size_t got;
  };
  const std::string content = "0123456789";
  for (const Case& c : {Case{SIZE_MAX, 4, 4}, Case{3, 4, 4}, Case{3, 10, 10}, Case{1, 10, 10},
                        Case{3, 16, 10}, Case{SIZE_MAX, 16, 10}, Case{3, 0, 0}}) {
    testing::FakeFileSystem files;
    files.Put("F", content);
    files.largest_read = c.largest_read;
    FileId file = -1;
    ASSERT_TRUE(files.Open("F", OpenMode::kRead, &file).ok());
    std::string buffer(16, '-');
    std::size_t got = 99;
    ASSERT_TRUE(ReadFull(files, file, buffer.data(), c.size, &got).ok());
    EXPECT_EQ(got, c.got) << "largest read " << c.largest_read << ", size " << c.size;
    EXPECT_EQ(buffer.substr(0, got), content.substr(0, got));
  }
}

TEST(ReadFullTest, AFailingReadEndsItWithTheBytesReadBefore) {
  testing::FakeFileSystem files;
  files.Put("F", "0123456789");
  files.largest_read = 3;
  FailingReadPlatform platform(files, 3);
  FileId file = -1;
  ASSERT_TRUE(platform.Open("F", OpenMode::kRead, &file).ok());
  char buffer[10];
  std::size_t got = 0;
  const Status s = ReadFull(platform, file, buffer, sizeof buffer, &got);
  EXPECT_EQ(s.host_error(), EIO);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(platform.reads, 3);
}

}  // namespace
}  // namespace zavo::dos
