// A hold on other opens changes a setting of the whole process (SIGIO is ignored while it lasts):
// however the hold ends, by its release or by the close of its handle, the setting is given
// back, so that no program started later inherits it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "dos/platform.h"
#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

bool SigioIgnored() {
  struct sigaction now {};
  EXPECT_EQ(sigaction(SIGIO, nullptr, &now), 0);
  return now.sa_handler == SIG_IGN;
}

class PosixHoldsTest : public ::testing::Test {
 protected:
  // Opens the log and holds off other opens; false (skipped) where the file system cannot.
  bool Hold(FileId* file) {
    dir_.Write("LOG", "content\r\n");
    EXPECT_TRUE(platform_.Open((dir_ / "LOG").string(), OpenMode::kReadWrite, file).ok());
    const Status held = platform_.HoldOpens(*file);
    if (held.host_error() == ENOTSUP || held.host_error() == EAGAIN ||
        held.host_error() == EACCES) {
      (void)platform_.Close(*file);
      return false;
    }
    EXPECT_TRUE(held.ok());
    EXPECT_TRUE(SigioIgnored());
    return true;
  }

  testing::ScratchDir dir_;
  Platform& platform_ = HostPlatform();
};

TEST_F(PosixHoldsTest, TheReleaseGivesBackTheSignalSetting) {
  ASSERT_FALSE(SigioIgnored());
  FileId file = 0;
  if (!Hold(&file)) GTEST_SKIP() << "this file system holds no opens";
  EXPECT_TRUE(platform_.ReleaseOpens(file).ok());
  EXPECT_FALSE(SigioIgnored());
  EXPECT_TRUE(platform_.Close(file).ok());
}

TEST_F(PosixHoldsTest, TheCloseOfTheHoldingHandleGivesBackTheSignalSetting) {
  ASSERT_FALSE(SigioIgnored());
  FileId file = 0;
  if (!Hold(&file)) GTEST_SKIP() << "this file system holds no opens";
  // No release, as when a run ends while it holds: the close ends the hold.
  EXPECT_TRUE(platform_.Close(file).ok());
  EXPECT_FALSE(SigioIgnored());
}

}  // namespace
}  // namespace zavo::dos
