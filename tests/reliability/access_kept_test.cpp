// Access rights in whole runs: the replaced log keeps its mode, owner and group (or says which
// it lost), and every file a run creates starts readable by its owner alone and ends as open
// as the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(AccessKeptTest, AReplacedLogKeepsItsModeOwnerAndGroup) {
  for (const mode_t mode : {0600, 0640, 0660, 0604}) {
    ScratchDir dir;
    dir.Write("CALLER", LongLineLog());
    ASSERT_EQ(chmod((dir / "CALLER").c_str(), mode), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown((dir / "CALLER").c_str(), 4321, 4322), 0);
    }
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.output.find("Note:"), std::string::npos) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog());
    EXPECT_EQ(ModeOf(dir / "CALLER"), mode);
    if (root) {
      struct stat st {};
      ASSERT_EQ(stat((dir / "CALLER").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 4321u);
      EXPECT_EQ(st.st_gid, 4322u);
    }
  }
}

// Every file a run creates holds callers' data: it starts readable by its owner alone, before it
// gets the log's access, so that no other user can open it in between and read on through that
// handle. The split files end as open as the log, as the replaced log and the library log do.
class CreatedModePlatform : public OverlapPlatform {
 public:
  dos::Status ApplyAccess(dos::FileId file, const dos::FileInfo& model,
                          dos::AccessKept* kept) override {
    struct stat st {};
    if (fstat(file, &st) == 0) modes_before_access.push_back(st.st_mode & 07777);
    return OverlapPlatform::ApplyAccess(file, model, kept);
  }
  std::vector<mode_t> modes_before_access;
};

TEST(AccessKeptTest, CreatedFilesStartReadableByTheirOwnerAloneAndEndAsOpenAsTheLog) {
  struct Case {
    std::vector<std::string> arguments;
    std::string log;
    std::vector<std::string> made;  // the files the run leaves beside the log
  };
  const std::vector<Case> cases = {
      {{"CALLER", "/FIX"}, LongLineLog(), {}},
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, DatedLog(), {"LIB111791.LOG"}},
      {{"CALLER", "/SPLIT"}, NumberedLog(12), {"CALLER.1", "CALLER.2"}},
  };
  for (const Case& c : cases) {
    for (const mode_t mode : {0600, 0640}) {
      ScratchDir dir;
      dir.Write("CALLER", c.log);
      dir.Write("MOVE.CMD", kMoveCommandFile);
      ASSERT_EQ(chmod((dir / "CALLER").c_str(), mode), 0);
      CreatedModePlatform platform;
      const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
      EXPECT_EQ(result.exit_code, 0) << c.arguments[1] << result.output;
      EXPECT_FALSE(platform.modes_before_access.empty()) << c.arguments[1];
      for (const mode_t before : platform.modes_before_access) {
        EXPECT_EQ(before, 0600u) << c.arguments[1] << std::oct << " " << before;
      }
      for (const std::string& made : c.made) {
        EXPECT_EQ(ModeOf(dir / made), mode) << c.arguments[1] << " " << made;
      }
    }
  }
}

// A run that may not give the file the log's owner or group, as when it does not run as root
// (the owner) or is no member of the log's group (the group).
class UnprivilegedPlatform : public OverlapPlatform {
 public:
  explicit UnprivilegedPlatform(dos::AccessKept allowed = {.owner = false, .group = true})
      : allowed_(allowed) {}
  dos::Status ApplyAccess(dos::FileId file, const dos::FileInfo& model,
                          dos::AccessKept* kept) override {
    const dos::Status s = OverlapPlatform::ApplyAccess(file, model, kept);
    *kept = allowed_;
    return s;
  }

 private:
  dos::AccessKept allowed_;
};

TEST(AccessKeptTest, AReplacedLogWhoseOwnerOrGroupCannotBeKeptKeepsItsModeAndSaysWhichWasLost) {
  // Only a replacement changes the owner: a log left as it is (an equal result) keeps it.
  {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(8));
    UnprivilegedPlatform platform({.owner = false, .group = false});
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.output.find("Note:"), std::string::npos) << result.output;
    EXPECT_EQ(result.exit_code, 0);
  }
  struct Case {
    dos::AccessKept allowed;
    std::string note;
  };
  const Case cases[] = {
      {{.owner = false, .group = true},
       "Note: caller log \"CALLER\" now belongs to the user running ZAVO; its old owner could not "
       "be kept (not run as root). Its group and permissions were kept.\n"},
      {{.owner = false, .group = false},
       "Note: caller log \"CALLER\" now belongs to the user running ZAVO and that user's group; "
       "its old owner and group could not be kept (not run as root, and not a member of the "
       "group). Its permissions were kept.\n"},
      {{.owner = true, .group = false},
       "Note: caller log \"CALLER\" now belongs to the group of the user running ZAVO; its old "
       "group could not be kept (not a member of it). Its owner and permissions were kept.\n"},
      {{.owner = true, .group = true}, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    ASSERT_EQ(chmod((dir / "CALLER").c_str(), 0660), 0);
    UnprivilegedPlatform platform(c.allowed);
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
    EXPECT_TRUE(result.output.ends_with("Lines purged from caller log: 3. Lines kept: 3.\n" +
                                        c.note + ExitLine(0)))
        << result.output;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(ModeOf(dir / "CALLER"), 0660u);
  }
}

}  // namespace
}  // namespace zavo::testing
