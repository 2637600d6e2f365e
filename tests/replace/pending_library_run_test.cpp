// The library log an earlier /MOVE left, in whole runs: the next run removes it only in the
// directory its record shows, and names one whose archive command never ran, once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/fault_injection.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

// "<device> <inode>" of `file`, links followed.
std::string IdentityOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
}

// Points the directory link `link` at `target` in the instant after the run opens the library
// log `library` by its name (to compare it with the log).
class FlippedLibraryLinkPlatform : public OverlapPlatform {
 public:
  FlippedLibraryLinkPlatform(fs::path library, fs::path link, fs::path target)
      : library_(std::move(library)), link_(std::move(link)), target_(std::move(target)) {}
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    const dos::Status opened = OverlapPlatform::Open(path, mode, file);
    if (!flipped_ && fs::path(path) == library_) {
      flipped_ = true;
      fs::remove(link_);
      fs::create_directory_symlink(target_, link_);
    }
    return opened;
  }

 private:
  fs::path library_;
  fs::path link_;
  fs::path target_;
  bool flipped_ = false;
};

TEST(PendingLibraryRunTest, RemovesALibraryLogOnlyInTheDirectoryItsRecordShows) {
  enum class Case { kControl, kLinkTurnedBefore, kLinkTurnedAtTheCheck, kRecordWithoutDirectory };
  for (const Case c : {Case::kControl, Case::kLinkTurnedBefore, Case::kLinkTurnedAtTheCheck,
                       Case::kRecordWithoutDirectory}) {
    const std::string where = "case " + std::to_string(static_cast<int>(c)) + ": ";
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "other");  // another user's directory, with a file of that name
    dir.Write("real/LIB.LOG", DatedLog().substr(0, 128));
    fs::create_directory_symlink(dir / "real", dir / "link");
    const fs::path library = dir / "link" / "LIB.LOG";
    // What a run that placed the library log through the link recorded before it ended.
    const std::string directory =
        c == Case::kRecordWithoutDirectory ? "" : ' ' + IdentityOf(dir / "real");
    dir.Write("ZAVOLIB.CALLER",
              IdentityOf(dir / "real/LIB.LOG") + directory + "\n" + library.string() + "\n");
    dir.Write("other/LIB.LOG", DatedLog().substr(0, 128));
    if (c == Case::kLinkTurnedBefore) {
      fs::remove(dir / "link");
      fs::create_directory_symlink(dir / "other", dir / "link");
    }
    FlippedLibraryLinkPlatform flipping(library, dir / "link", dir / "other");
    OverlapPlatform plain;
    OverlapPlatform& platform = c == Case::kLinkTurnedAtTheCheck ? flipping : plain;
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.exit_code, 0) << where << result.output;
    ASSERT_TRUE(fs::exists(dir / "other/LIB.LOG")) << where << result.output;
    EXPECT_EQ(dir.Read("other/LIB.LOG"), DatedLog().substr(0, 128)) << where;
    EXPECT_EQ(fs::exists(dir / "real/LIB.LOG"), c != Case::kControl) << where << result.output;
    const std::string left = "Note: library log \"" + library.string() +
                             "\" is left as it is: the record of an earlier run does not show "
                             "its directory.\n";
    EXPECT_EQ(result.output.find(left) != std::string::npos, c == Case::kRecordWithoutDirectory)
        << where << result.output;
  }
}

// /MOVE killed after the log's replacement, before its archive command: the next run names the
// library log it left, as not archived, and leaves it as it is.
TEST(PendingLibraryRunTest, AMoveKilledBeforeTheArchiverLeavesALibraryLogThatTheNextRunNamesOnce) {
  const std::string log =
      DatedLog() + Records({"01-15-92 (11:00)  NEXT CALLER", "01-15-92 (12:00)  NOON CALLER"});
  const std::vector<std::string> move = {"CALLER", "/MOVE", "30", "MOVE.CMD"};
  std::int64_t archiver = 0;
  {
    ScratchDir dir;
    dir.Write("CALLER", log);
    dir.Write("MOVE.CMD", kMoveCommandFile);
    OverlapPlatform platform;
    FaultInjectingPlatform counting(platform, FaultMode::kNone, 0);
    EXPECT_FALSE(RunUntilKilled(dir.path(), counting, move));
    const std::vector<PlatformCall>& trace = counting.trace();
    archiver = std::find(trace.begin(), trace.end(), PlatformCall::kRunCommand) - trace.begin() + 1;
    ASSERT_LE(archiver, static_cast<std::int64_t>(trace.size()));
  }
  ScratchDir dir;
  dir.Write("CALLER", log);
  dir.Write("MOVE.CMD", kMoveCommandFile);
  {
    OverlapPlatform platform;
    FaultInjectingPlatform killed(platform, FaultMode::kCrashAtK, archiver);
    EXPECT_TRUE(RunUntilKilled(dir.path(), killed, move));
  }
  EXPECT_EQ(dir.Read("CALLER"), log.substr(3 * 64));
  OverlapPlatform next;
  const RunResult result = RunInDirectory(dir.path(), next, {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::string note = "Note: library log \"" + (dir / "LIB111791.LOG").string() +
                           "\" is not archived: an earlier run that ended early made it, and its "
                           "archive command did not finish; it is left as it is.\n";
  EXPECT_NE(result.output.find(note), std::string::npos) << result.output;
  EXPECT_EQ(dir.Read("LIB111791.LOG"), log.substr(0, 3 * 64));
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("ZAVO")) << entry.path();
  }
  // Said once: the run after that says nothing more.
  OverlapPlatform after;
  const RunResult later = RunInDirectory(dir.path(), after, {"CALLER", "/FIX"});
  EXPECT_EQ(later.output.find("is not archived"), std::string::npos) << later.output;
}

}  // namespace
}  // namespace zavo::testing
