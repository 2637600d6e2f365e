// Placement: a sealed file takes its final name by one rename (by a flushed copy across file
// systems), never over an existing file and only while it is still the file the run wrote; and
// the test of whether the log changed since a rewrite opened it.
#include "replace/file_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_file_system.h"
#include "support/scripted_holds.h"

namespace zavo::logops {
namespace {

using testing::FakeFileSystem;
using testing::ScriptedHolds;

// The fake file system with DISK2/ on a file system of its own: a rename between it and the rest
// fails with EXDEV, and with `disk2_full` every write to a file opened there fails with ENOSPC.
class TwoDisks : public ScriptedHolds {
 public:
  explicit TwoDisks(FakeFileSystem& fake) : ScriptedHolds(fake) {}

  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    const dos::Status s = ScriptedHolds::Open(path, mode, file);
    if (s.ok() && OnDisk2(path)) disk2_files_.insert(*file);
    return s;
  }
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    if (disk2_full && disk2_files_.contains(file)) return dos::Status::Error(ENOSPC);
    return ScriptedHolds::Write(file, data, size);
  }
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (OnDisk2(from) != OnDisk2(to)) return dos::Status::Error(EXDEV);
    return ScriptedHolds::Rename(from, to, mode);
  }

  bool disk2_full = false;

 private:
  static bool OnDisk2(std::string_view path) { return path.starts_with("DISK2/"); }
  std::set<dos::FileId> disk2_files_;
};

class FilePlacementMoveIntoPlaceTest : public ::testing::Test {
 protected:
  FilePlacementMoveIntoPlaceTest() : platform_(fake_) {
    fake_.MakeDirectory("DISK2");
    fake_.Put("ZAVOLOG.TMP", "new log\r\n");
  }

  // ZAVOLOG.TMP as a sealed file: open, with what it was when sealed.
  SealedFile Sealed() {
    SealedFile sealed;
    EXPECT_TRUE(dos::File::Open(platform_, "ZAVOLOG.TMP", dos::OpenMode::kRead, &sealed.file).ok());
    EXPECT_TRUE(platform_.StatHandle(sealed.file.id(), &sealed.info).ok());
    return sealed;
  }

  // The placed file's handle is the run's: it must close before the run ends.
  Placement Move(SealedFile sealed, std::string_view to) {
    return MoveIntoPlace(run_, "ZAVOLOG.TMP", std::move(sealed), to, dos::RenameMode::kNoReplace,
                         false);
  }

  FakeFileSystem fake_;
  TwoDisks platform_;
  session::Run run_{platform_};
};

TEST_F(FilePlacementMoveIntoPlaceTest, TheFileTakesTheNameAndKeepsItAfterAPowerCut) {
  const struct {
    const char* name;
    const char* to;
  } cases[] = {{"the same file system", "CALLER.LOG"}, {"another file system", "DISK2/CALLER.LOG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Put("ZAVOLOG.TMP", "new log\r\n");
    Placement placed = Move(Sealed(), c.to);
    ASSERT_TRUE(placed.status.ok());
    EXPECT_FALSE(placed.not_written);
    EXPECT_FALSE(placed.refused);
    ASSERT_TRUE(placed.file.is_open());
    // The handle is on the file now under the name.
    dos::FileInfo held;
    dos::FileInfo named;
    ASSERT_TRUE(platform_.StatHandle(placed.file.id(), &held).ok());
    ASSERT_TRUE(platform_.StatPath(c.to, &named).ok());
    EXPECT_EQ(held.inode, named.inode);
    EXPECT_TRUE(placed.file.Close().ok());
    // Nothing else is left: no staging copy beside it nor its directory's lock file, no
    // temporary file.
    std::vector<std::string> names{"DISK2", c.to};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(fake_.Names(), names);
    // The name is on the disk, and so is the temporary file's removal after a copy.
    fake_.Crash();
    EXPECT_EQ(fake_.Content(c.to), "new log\r\n");
    EXPECT_FALSE(fake_.Content("ZAVOLOG.TMP"));
    ASSERT_TRUE(fake_.Remove(c.to).ok());
    ASSERT_TRUE(fake_.SyncDirectoryOf(c.to).ok());
  }
}

TEST_F(FilePlacementMoveIntoPlaceTest, AnExistingTargetIsNeverReplaced) {
  for (const char* to : {"CALLER.LOG", "DISK2/CALLER.LOG"}) {
    SCOPED_TRACE(to);
    fake_.Put(to, "someone's file\r\n");
    const Placement placed = Move(Sealed(), to);
    EXPECT_EQ(placed.status.host_error(), EEXIST);
    EXPECT_FALSE(placed.file.is_open());
    EXPECT_EQ(fake_.Content(to), "someone's file\r\n");
    EXPECT_EQ(fake_.Content("ZAVOLOG.TMP"), "new log\r\n");
    EXPECT_EQ(fake_.Names().size(), 3u) << "a staging copy is left";
    ASSERT_TRUE(fake_.Remove(to).ok());
  }
}

TEST_F(FilePlacementMoveIntoPlaceTest, ASealedFileThatIsNoLongerTheOneWrittenIsNotMoved) {
  const struct {
    const char* name;
    bool replace;  // another file under the name; otherwise none
  } cases[] = {{"replaced", true}, {"removed", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Put("ZAVOLOG.TMP", "new log\r\n");
    SealedFile sealed = Sealed();
    ASSERT_TRUE(fake_.Remove("ZAVOLOG.TMP").ok());
    if (c.replace) fake_.Put("ZAVOLOG.TMP", "another program's\r\n");
    const Placement placed = Move(std::move(sealed), "CALLER.LOG");
    EXPECT_TRUE(placed.not_written);
    EXPECT_FALSE(placed.file.is_open());
    EXPECT_FALSE(fake_.Content("CALLER.LOG"));
  }
}

TEST_F(FilePlacementMoveIntoPlaceTest, AFailedCopyAcrossFileSystemsLeavesBothAsTheyWere) {
  platform_.disk2_full = true;
  const Placement placed = Move(Sealed(), "DISK2/CALLER.LOG");
  EXPECT_EQ(placed.status.host_error(), ENOSPC);
  EXPECT_EQ(placed.direction, dos::IoDirection::kWrite);  // said as a full disk
  EXPECT_FALSE(placed.file.is_open());
  EXPECT_EQ(fake_.Names(), (std::vector<std::string>{"DISK2", "ZAVOLOG.TMP"}));
  EXPECT_EQ(fake_.Content("ZAVOLOG.TMP"), "new log\r\n");
}

TEST_F(FilePlacementMoveIntoPlaceTest, OpensAreHeldOnlyWhileTheFileHasTheName) {
  const struct {
    const char* name;
    bool target_taken;
    dos::Status hold;
    bool held;
    int releases;
  } cases[] = {
      {"held", false, dos::Status::Ok(), true, 0},
      {"cannot be held", false, dos::Status::Error(ENOTSUP), false, 0},
      {"let through when the rename fails", true, dos::Status::Ok(), false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    TwoDisks platform(fake);
    platform.holds = {c.hold};
    fake.Put("ZAVOLOG.TMP", "new log\r\n");
    if (c.target_taken) fake.Put("CALLER.LOG", "old log\r\n");
    SealedFile sealed;
    ASSERT_TRUE(dos::File::Open(platform, "ZAVOLOG.TMP", dos::OpenMode::kRead, &sealed.file).ok());
    session::Run run(platform);
    const Placement placed = MoveIntoPlace(run, "ZAVOLOG.TMP", std::move(sealed), "CALLER.LOG",
                                           dos::RenameMode::kNoReplace, true);
    EXPECT_EQ(placed.held, c.held);
    EXPECT_EQ(platform.releases, c.releases);
  }
}

class FilePlacementLogChangedSinceTest : public ::testing::Test {
 public:
  FilePlacementLogChangedSinceTest() : platform_(fake_) {
    fake_.Put("CALLER.LOG", log_);
    EXPECT_TRUE(fake_.StatPath("CALLER.LOG", &snapshot_.info).ok());
    snapshot_.end = log_.substr(log_.size() - 6);
    snapshot_.carry_from = static_cast<std::int64_t>(log_.size());
  }

  // Writes `bytes` into the log at `offset` (-1: at its end), as another program does.
  void WriteInLog(std::int64_t offset, std::string_view bytes) {
    dos::File file;
    ASSERT_TRUE(dos::File::Open(fake_, "CALLER.LOG",
                                offset < 0 ? dos::OpenMode::kAppend : dos::OpenMode::kReadWrite,
                                &file)
                    .ok());
    std::int64_t at = 0;
    if (offset >= 0) {
      ASSERT_TRUE(fake_.Seek(file.id(), offset, dos::SeekFrom::kStart, &at).ok());
    }
    ASSERT_TRUE(fake_.Write(file.id(), bytes.data(), bytes.size()).ok());
  }

  const std::string log_ = "first call\r\nsecond call\r\n";
  FakeFileSystem fake_;
  ScriptedHolds platform_;
  LogSnapshot snapshot_;
};

TEST_F(FilePlacementLogChangedSinceTest, OnlyALogThatIsTheSameFileAndOnlyGrewIsUnchanged) {
  const struct {
    const char* name;
    std::function<void(FilePlacementLogChangedSinceTest&)> change;
    bool changed;
  } cases[] = {
      {"untouched", [](FilePlacementLogChangedSinceTest&) {}, false},
      {"grew", [](FilePlacementLogChangedSinceTest& t) { t.WriteInLog(-1, "third\r\n"); }, false},
      {"grew, its end rewritten",
       [](FilePlacementLogChangedSinceTest& t) { t.WriteInLog(20, "CALL\r\nthird\r\n"); }, true},
      {"grew, its start rewritten (not read again)",
       [](FilePlacementLogChangedSinceTest& t) {
         t.WriteInLog(0, "FIRST");
         t.WriteInLog(-1, "third\r\n");
       },
       false},
      {"shrank",
       [](FilePlacementLogChangedSinceTest& t) {
         dos::File file;
         ASSERT_TRUE(dos::File::Open(t.fake_, "CALLER.LOG", dos::OpenMode::kReadWrite, &file).ok());
         ASSERT_TRUE(t.fake_.Truncate(file.id(), 12).ok());
       },
       true},
      {"same size, new content",
       [](FilePlacementLogChangedSinceTest& t) { t.WriteInLog(0, "FIRST"); }, true},
      {"replaced by another file",
       [](FilePlacementLogChangedSinceTest& t) { t.fake_.Put("CALLER.LOG", t.log_); }, true},
      {"removed",
       [](FilePlacementLogChangedSinceTest& t) { ASSERT_TRUE(t.fake_.Remove("CALLER.LOG").ok()); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Put("CALLER.LOG", log_);
    ASSERT_TRUE(fake_.StatPath("CALLER.LOG", &snapshot_.info).ok());
    c.change(*this);
    EXPECT_EQ(LogChangedSince(platform_, "CALLER.LOG", snapshot_), c.changed);
  }
}

TEST_F(FilePlacementLogChangedSinceTest, ANewTimeAtTheOldSizeIsLookedAtAgainForAnAppendUnderWay) {
  const struct {
    const char* name;
    int grows_at_pause;  // 0: never
    bool changed;
  } cases[] = {
      {"grows at the first look again", 1, false},
      {"grows at the last look again", 4, false},
      {"never grows", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Put("CALLER.LOG", log_);
    ASSERT_TRUE(fake_.StatPath("CALLER.LOG", &snapshot_.info).ok());
    // A writer has set the time, its bytes are still to come.
    WriteInLog(-1, "");
    platform_.pauses = 0;
    platform_.during_pause = [this, &c](int pauses) {
      if (pauses == c.grows_at_pause) WriteInLog(-1, "third\r\n");
    };
    EXPECT_EQ(LogChangedSince(platform_, "CALLER.LOG", snapshot_), c.changed);
  }
}

}  // namespace
}  // namespace zavo::logops
