// The calls relative to a directory handle: a name is looked up in the directory that was opened
// and nowhere else, whatever the directory's name denotes since, and its last part is never
// followed where the call says so; the run's own names are looked up as spelt, others in any
// case, as the calls by name do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "dos/file.h"
#include "dos/platform.h"
#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

namespace fs = std::filesystem;

class PosixAtTest : public ::testing::Test {
 protected:
  PosixAtTest() {
    fs::create_directory(dir_ / "node");
    EXPECT_TRUE(HostPlatform().OpenDirectory((dir_ / "node").string(), &node_).ok());
  }
  ~PosixAtTest() override { (void)HostPlatform().Close(node_); }
  // The error of opening `name` in the node directory in `mode`; 0 when it opened.
  int OpenError(const std::string& name, OpenMode mode) {
    File file;
    return File::OpenAt(HostPlatform(), node_, (dir_ / "node" / name).string(), mode, &file)
        .host_error();
  }

  testing::ScratchDir dir_;
  FileId node_ = -1;
};

TEST_F(PosixAtTest, TheDirectoryOpenedIsTheOneUsedWhateverItsNameDenotesSince) {
  // The name turned to a link to another directory after the open: nothing reaches that one.
  fs::create_directory(dir_ / "other");
  dir_.Write("other/CALLER", "another file\r\n");
  fs::rename(dir_ / "node", dir_ / "moved");
  fs::create_directory_symlink(dir_ / "other", dir_ / "node");
  dir_.Write("moved/CALLER", "the log\r\n");
  File log;
  ASSERT_TRUE(
      File::OpenAt(HostPlatform(), node_, "node/CALLER", OpenMode::kReadNoFollow, &log).ok());
  FileInfo opened;
  ASSERT_TRUE(HostPlatform().StatHandle(log.id(), &opened).ok());
  EXPECT_EQ(opened.size, 9);
  ASSERT_EQ(OpenError("ZAVOREC.0.CALLER", OpenMode::kCreateNew), 0);
  EXPECT_TRUE(HostPlatform().LinkAt(node_, "node/CALLER", "node/ZAVOREC.9.CALLER").ok());
  EXPECT_TRUE(
      HostPlatform()
          .RenameAt(node_, "node/ZAVOREC.0.CALLER", "node/ZAVOREC.1.CALLER", RenameMode::kNoReplace)
          .ok());
  EXPECT_TRUE(fs::exists(dir_ / "moved/ZAVOREC.1.CALLER"));
  EXPECT_TRUE(fs::exists(dir_ / "moved/ZAVOREC.9.CALLER"));
  EXPECT_EQ(testing::NamesIn(dir_ / "other"), (std::vector<std::string>{"CALLER"}));
  EXPECT_EQ(dir_.Read("other/CALLER"), "another file\r\n");
}

TEST_F(PosixAtTest, OpensAsOpenDoesAndNeverFollowsALinkWhereTheModeSaysSo) {
  dir_.Write("node/caller", "log\r\n");
  dir_.Write("node/SECRET", "secret\r\n");
  fs::create_symlink("SECRET", dir_ / "node/LINK");
  fs::create_symlink("SECRET", dir_ / "node/ZAVOLIB.CALLER");
  ASSERT_EQ(mkfifo((dir_ / "node/FIFO").c_str(), 0600), 0);
  dir_.Write("node/zavorec.0.caller", "no run's\r\n");
  const struct {
    const char* name;
    OpenMode mode;
    int error;
  } cases[] = {
      {"CALLER", OpenMode::kRead, 0},  // found in another case
      {"caller", OpenMode::kAppend, 0},
      {"LINK", OpenMode::kRead, 0},
      {"LINK", OpenMode::kReadNoFollow, ELOOP},
      {"ZAVOLIB.CALLER", OpenMode::kReadNoFollow, ELOOP},
      {"ZAVOLIB.CALLER", OpenMode::kCreateNew, EEXIST},  // a link is never followed to create
      {"FIFO", OpenMode::kRead, EPERM},
      {"MISSING", OpenMode::kRead, ENOENT},
      // The run's own names are looked up as spelt only: another spelling is no run's file.
      {"ZAVOREC.0.CALLER", OpenMode::kReadNoFollow, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.mode)));
    EXPECT_EQ(OpenError(c.name, c.mode), c.error);
  }
  EXPECT_EQ(dir_.Read("node/SECRET"), "secret\r\n");
}

TEST_F(PosixAtTest, ANewFileIsTheOwnersAloneAndARenameOrLinkNeverReplacesAName) {
  File made;
  ASSERT_TRUE(
      File::OpenAt(HostPlatform(), node_, "ZAVOLCK.CALLER", OpenMode::kCreateNew, &made).ok());
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "node/ZAVOLCK.CALLER").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  dir_.Write("node/TAKEN", "taken\r\n");
  fs::create_symlink("TAKEN", dir_ / "node/LINK");
  Platform& host = HostPlatform();
  EXPECT_EQ(host.RenameAt(node_, "ZAVOLCK.CALLER", "TAKEN", RenameMode::kNoReplace).host_error(),
            EEXIST);
  EXPECT_EQ(host.LinkAt(node_, "ZAVOLCK.CALLER", "TAKEN").host_error(), EEXIST);
  // A symbolic link gets no second name: the file it leads to is not the one the name showed.
  EXPECT_EQ(host.LinkAt(node_, "LINK", "ZAVOREC.0.CALLER").host_error(), ELOOP);
  EXPECT_EQ(dir_.Read("node/TAKEN"), "taken\r\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "node/ZAVOREC.0.CALLER")));
}

TEST(PosixOpenDirectoryTest, ALinkInTheLastPartLeadsToItsDirectoryOpenedUnderItsOwnName) {
  testing::ScratchDir dir;
  fs::create_directory(dir / "real");
  dir.Write("real/CALLER", "log\r\n");
  fs::create_directory_symlink(dir / "real", dir / "link");
  dir.Write("FILE", "x");
  for (const std::string name : {"link", "link/", "real/"}) {
    SCOPED_TRACE(name);
    File directory;
    ASSERT_TRUE(File::OpenDirectory(HostPlatform(), (dir / name).string(), &directory).ok());
    FileInfo entry;
    EXPECT_TRUE(HostPlatform().StatAt(directory.id(), "CALLER", &entry).ok());
  }
  File file;
  EXPECT_EQ(File::OpenDirectory(HostPlatform(), (dir / "FILE").string(), &file).host_error(),
            ENOTDIR);
}

}  // namespace
}  // namespace zavo::dos
