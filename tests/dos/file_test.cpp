// The owned handle: every handle it takes is closed exactly once, by whichever owner holds it
// last, and a close's failure reaches the one who asks for it.
#include "dos/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "dos/forwarding_platform.h"
#include "dos/host_platform.h"
#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

// The host's files, with every close recorded and the closes made to fail on request.
class ClosesSeen : public ForwardingPlatform {
 public:
  ClosesSeen() : ForwardingPlatform(HostPlatform()) {}
  // Records the handle, passes the close on to the host, and replaces the result only afterwards.
  // A close made to fail has therefore still reached the host.
  Status Close(FileId file) override {
    closed.push_back(file);
    const Status s = ForwardingPlatform::Close(file);
    return fail_closes ? Status::Error(EIO) : s;
  }
  // Handles in the order of their closes. One closed twice would stand here twice, which the
  // comparisons with a one-element list rule out.
  std::vector<FileId> closed;
  bool fail_closes = false;
};

// The File objects are locals of the tests, so they go, and close through platform_, before the
// fixture's members are destroyed.
class FileTest : public ::testing::Test {
 protected:
  FileTest() { dir_.Write("LOG", "content\r\n"); }
  // Uses EXPECT because googletest's ASSERT needs a function that returns void. Handing the File
  // to the caller records no close.
  File OpenLog() {
    File file;
    EXPECT_TRUE(File::Open(platform_, (dir_ / "LOG").string(), OpenMode::kRead, &file).ok());
    return file;
  }

  testing::ScratchDir dir_;
  ClosesSeen platform_;
};

TEST_F(FileTest, ClosesItsHandleWhenItGoes) {
  FileId id = 0;
  {
    const File file = OpenLog();
    ASSERT_TRUE(file.is_open());
    // Copied to a variable outside the block, as the file is gone when the record is checked.
    id = file.id();
    EXPECT_TRUE(platform_.closed.empty());
  }
  EXPECT_EQ(platform_.closed, std::vector<FileId>{id});
}

TEST_F(FileTest, AMovedHandleIsClosedOnceByItsLastOwner) {
  File first = OpenLog();
  const FileId id = first.id();
  File second = std::move(first);
  EXPECT_FALSE(first.is_open());  // the move empties it
  ASSERT_TRUE(second.is_open());
  EXPECT_EQ(second.id(), id);
  // After one move by construction, one by assignment follows, still without a close. Assigning an
  // empty File then closes the handle at once, before the variables go out of scope.
  File third;
  third = std::move(second);
  EXPECT_TRUE(platform_.closed.empty());
  third = File();
  EXPECT_EQ(platform_.closed, std::vector<FileId>{id});
}

TEST_F(FileTest, AssigningOverAnOpenFileClosesTheOldOne) {
  File file = OpenLog();
  const FileId old_id = file.id();
  // Opens into the object that still holds the first handle. The record then has old_id alone; the
  // new handle stays open until the object goes.
  ASSERT_TRUE(File::Open(platform_, (dir_ / "LOG").string(), OpenMode::kRead, &file).ok());
  EXPECT_EQ(platform_.closed, std::vector<FileId>{old_id});
  EXPECT_TRUE(file.is_open());
}

TEST_F(FileTest, AFailedOpenLeavesTheFileAsItWas) {
  File file = OpenLog();
  const FileId id = file.id();
  // The same object is passed for the result, so its old handle must not be given up before the
  // new open has succeeded.
  EXPECT_EQ(File::Open(platform_, (dir_ / "NONE").string(), OpenMode::kRead, &file).host_error(),
            ENOENT);
  EXPECT_TRUE(file.is_open());
  EXPECT_EQ(file.id(), id);
  EXPECT_TRUE(platform_.closed.empty());
}

TEST_F(FileTest, CloseReportsTheFailureAndLeavesNothingOpen) {
  File file = OpenLog();
  platform_.fail_closes = true;
  // The object lets go of its handle even when the close fails. The second Close therefore answers
  // EBADF without reaching the platform, and the record stays at one entry.
  EXPECT_EQ(file.Close().host_error(), EIO);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.Close().host_error(), EBADF);  // nothing left to close
  EXPECT_EQ(platform_.closed.size(), 1U);
}

TEST_F(FileTest, AReleasedHandleIsTheCallersToClose) {
  FileId id = 0;
  {
    File file = OpenLog();
    // The end of this block records no close, so the id is still valid for the direct close below.
    id = file.release();
    EXPECT_FALSE(file.is_open());
  }
  EXPECT_TRUE(platform_.closed.empty());
  EXPECT_TRUE(platform_.Close(id).ok());
}

TEST_F(FileTest, ADirectoryOpensForItsLock) {
  File directory;
  ASSERT_TRUE(File::OpenDirectory(platform_, dir_.path().string(), &directory).ok());
  bool taken = false;
  // The lock is asked for by the plain id while the File keeps ownership. Since taken starts as
  // false, the true must come from this call.
  ASSERT_TRUE(platform_.TryLock(directory.id(), &taken).ok());
  EXPECT_TRUE(taken);
  EXPECT_TRUE(directory.Close().ok());
}

}  // namespace
}  // namespace zavo::dos
