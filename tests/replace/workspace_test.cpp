// The workspace: the log's handle has one owner however it is swapped, the lock files go in order,
// the temporary files are removed only while they are the run's own, and the owner note follows
// what the replacement kept.
#include "replace/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/in_process.h"
#include "support/scratch_dir.h"

namespace zavo::logops {
namespace {

using testing::ScratchDir;

// The host's files, with standard output captured and every close recorded.
class ClosesSeen : public testing::TestPlatform {
 public:
  dos::Status Close(dos::FileId file) override {
    closed.push_back(file);
    return TestPlatform::Close(file);
  }
  std::vector<dos::FileId> closed;
};

class WorkspaceTest : public ::testing::Test {
 protected:
  WorkspaceTest() : previous_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
    dir_.Write("CALLER", "a call\r\n");
  }
  ~WorkspaceTest() override { std::filesystem::current_path(previous_directory_); }

  dos::File Open(const std::string& name) {
    dos::File file;
    EXPECT_TRUE(dos::File::Open(platform_, name, dos::OpenMode::kRead, &file).ok());
    return file;
  }
  // The lock file `name` of the current directory, taken.
  LockFile Take(session::Run& run, const std::string& name) {
    LockFile lock(run, "", name, "current directory");
    EXPECT_EQ(lock.Try(run), LockTry::kTaken);
    return lock;
  }

  ScratchDir dir_;
  ClosesSeen platform_;
  std::filesystem::path previous_directory_;
};

TEST_F(WorkspaceTest, TheLogsHandleIsSwappedForTheNewLogsAndTheOldOneComesBack) {
  Workspace workspace;
  EXPECT_FALSE(workspace.log_handle());
  dos::File old_log = Open("CALLER");
  const dos::FileId old_id = old_log.id();
  (void)workspace.SwapLogHandle(std::move(old_log));
  EXPECT_EQ(workspace.log_handle(), old_id);
  EXPECT_EQ(workspace.log_lock_missing(), 0);

  // The replaced log's handle comes back, for the carry, and closes with it.
  dos::File new_log = Open("CALLER");
  const dos::FileId new_id = new_log.id();
  {
    const dos::File replaced = workspace.SwapLogHandle(std::move(new_log));
    EXPECT_EQ(replaced.id(), old_id);
    EXPECT_EQ(workspace.log_handle(), new_id);
  }
  EXPECT_EQ(platform_.closed, std::vector<dos::FileId>{old_id});
  // The append lets go of the run's handle: its own is then the only one.
  (void)workspace.SwapLogHandle(dos::File());
  EXPECT_FALSE(workspace.log_handle());
}

TEST_F(WorkspaceTest, TheLockFilesGoTheCurrentDirectorysFirstThenTheLogsHandle) {
  session::Run run(platform_);
  Workspace workspace;
  workspace.HoldTemporaryNames(Take(run, "ZAVOLCK"));
  workspace.HoldLogLock(Take(run, "ZAVOLCK.CALLER"));
  (void)workspace.SwapLogHandle(Open("CALLER"));
  const dos::FileId log_id = *workspace.log_handle();
  EXPECT_TRUE(dir_.Exists("ZAVOLCK"));
  EXPECT_TRUE(dir_.Exists("ZAVOLCK.CALLER"));
  platform_.closed.clear();
  workspace.ReleaseLocks();
  EXPECT_FALSE(dir_.Exists("ZAVOLCK"));
  EXPECT_FALSE(dir_.Exists("ZAVOLCK.CALLER"));
  // Each lock: its file, then its directory; the log's handle last.
  ASSERT_EQ(platform_.closed.size(), 5u);
  EXPECT_EQ(platform_.closed.back(), log_id);
  EXPECT_FALSE(workspace.log_handle());
}

TEST_F(WorkspaceTest, TheTemporaryFilesAreRemovedOnlyWhileTheyAreTheRunsOwn) {
  const struct {
    const char* name;
    bool locked;
    bool given_up;
    bool removed;
  } cases[] = {
      {"without the directory's lock", false, false, false},
      {"with the directory's lock", true, false, true},
      {"given up", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("ZAVOLOG.TMP", "rewritten\r\n");
    dir_.Write("MOVELOG.TMP", "moved\r\n");
    session::Run run(platform_);
    Workspace workspace;
    if (c.locked) workspace.HoldTemporaryNames(Take(run, "ZAVOLCK"));
    if (c.given_up) workspace.GiveUpTemporaryFiles();
    workspace.RemoveTemporaryFiles(run);
    workspace.ReleaseLocks();
    EXPECT_EQ(dir_.Exists("ZAVOLOG.TMP"), !c.removed);
    EXPECT_EQ(dir_.Exists("MOVELOG.TMP"), !c.removed);
  }
}

TEST_F(WorkspaceTest, TheOwnerNoteNamesWhatTheReplacedLogLost) {
  const struct {
    const char* name;
    dos::AccessKept kept;
    bool replaced;
    const char* note;
  } cases[] = {
      {"both kept", {true, true}, true, ""},
      {"the owner lost, not yet replaced", {false, true}, false, ""},
      {"the owner lost",
       {false, true},
       true,
       "Note: caller log \"CALLER\" now belongs to the user running ZAVO; its old owner could not "
       "be kept (not run as root). Its group and permissions were kept.\n"},
      {"the group lost",
       {true, false},
       true,
       "Note: caller log \"CALLER\" now belongs to the group of the user running ZAVO; its old "
       "group could not be kept (not a member of it). Its owner and permissions were kept.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.output.clear();
    session::Run run(platform_);
    Workspace workspace;
    workspace.NoteReplacementAccess(c.kept);
    if (c.replaced) workspace.NoteLogReplaced();
    workspace.NoteOwnerChange(run, "CALLER");
    run.FlushOutput();
    EXPECT_EQ(platform_.output, c.note);
  }
}

}  // namespace
}  // namespace zavo::logops
