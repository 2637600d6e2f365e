// The run's locks seen through whole runs, each overlap forced at a chosen call of the run: the
// temporary files' own names refused (a caller log or a move command file under one of them, or
// through a link to one), a second ZAVO run in the same directory or on the same log, another
// run that takes the log's lock file just after /APPEND made it, and two runs that stage a copy
// in one directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_program.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

TEST(RunLocksRunTest, ALogOrMoveCommandFileWithATemporaryFilesNameIsRefused) {
  struct Case {
    std::string file;  // the user's file with the reserved name
    std::vector<std::string> arguments;
    std::string error;
    std::string link;  // a symbolic link CALLER to `file`, when not empty
  };
  const std::vector<Case> cases = {
      {"ZAVOLOG.TMP",
       {"ZAVOLOG.TMP", "/APPEND", "x"},
       "Error: caller log \"ZAVOLOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"movelog.tmp",
       {"movelog.tmp", "/SPLIT"},
       "Error: caller log \"MOVELOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"sub/ZavoLog.Tmp",
       {"sub/ZavoLog.Tmp", "/FIX"},
       "Error: caller log \"SUB/ZAVOLOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"zavolog.tmp",
       {"CALLER", "/PURGE", "30"},
       "Error: caller log \"CALLER\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       "zavolog.tmp"},
      {"MoveLog.tmp",
       {"LOG", "/MOVE", "30", "MoveLog.tmp"},
       "Error: move command file \"MoveLog.tmp\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string content = c.file.starts_with("MoveLog") ? kMoveCommandFile : DatedLog();
    dir.Write(c.file, content);
    dir.Write("LOG", DatedLog());
    if (!c.link.empty()) fs::create_symlink(c.link, dir / "CALLER");
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
    EXPECT_TRUE(result.output.ends_with(c.error + ExitLine(1))) << c.file << result.output;
    EXPECT_EQ(result.exit_code, 1) << c.file;
    EXPECT_EQ(dir.Read(c.file), content) << c.file;
    EXPECT_EQ(dir.Read("LOG"), DatedLog()) << c.file;
  }
}

// Runs a second program in `directory` while the first one is stopped at its hook.
RunResult SecondRun(const fs::path& directory, const std::vector<std::string>& arguments) {
  OverlapPlatform platform;
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  RunResult result;
  result.exit_code = driver::RunProgram(platform, arguments);
  fs::current_path(previous);
  result.output = platform.output;
  return result;
}

// Two nodes' logs beside an archive directory that both nodes' runs use as current directory.
struct Nodes {
  Nodes() {
    dir.Write("n1/CALLER", DatedLog());
    dir.Write("n2/CALLER", DatedLog());
    dir.Write("archive/KEEP", "");
    dir.Write("other/KEEP", "");
  }
  ScratchDir dir;
};

const std::string kDirectoryWait =
    "Waiting for another ZAVO run that uses the temporary files of the current directory...\n"
    "Error: another ZAVO run still uses the temporary files of the current directory after 10 "
    "minutes. Nothing done.\n";

TEST(RunLocksRunTest, ASecondRunInTheSameDirectoryWaitsAndGivesUpWithNothingDone) {
  Nodes nodes;
  RunResult second;
  OverlapPlatform first(Hook::kRead, 2, [&] {
    second = SecondRun(nodes.dir / "archive", {"../n2/CALLER", "/PURGE", "30"});
  });
  const RunResult result =
      RunInDirectory(nodes.dir / "archive", first, {"../n1/CALLER", "/PURGE", "30"});
  EXPECT_EQ(second.output, Banner() + kDirectoryWait + ExitLine(1));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(nodes.dir.Read("n2/CALLER"), DatedLog());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(nodes.dir.Read("n1/CALLER"), KeptPart());
  EXPECT_FALSE(nodes.dir.Exists("archive/ZAVOLOG.TMP"));
}

TEST(RunLocksRunTest, ASecondRunOnTheSameLogFromAnotherDirectoryWaitsAndGivesUp) {
  Nodes nodes;
  RunResult second;
  OverlapPlatform first(Hook::kRead, 2, [&] {
    second = SecondRun(nodes.dir / "other", {"../n1/CALLER", "/APPEND", "Backup", "done"});
  });
  const RunResult result =
      RunInDirectory(nodes.dir / "archive", first, {"../n1/CALLER", "/PURGE", "30"});
  EXPECT_EQ(second.output,
            Heading("../N1/CALLER") +
                "Waiting for another ZAVO run on caller log \"../N1/CALLER\"...\n" +
                "Error: another ZAVO run still works on caller log \"../N1/CALLER\" after 10 "
                "minutes. Nothing done.\n" +
                ExitLine(1));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(nodes.dir.Read("n1/CALLER"), KeptPart());
}

TEST(RunLocksRunTest, ASecondRunGoesAheadOnceTheLockIsFree) {
  ScratchDir dir;
  dir.Write("CALLER", LongLineLog());
  // Another run that holds the directory's lock file, and ends during the third pause without
  // removing it, as a killed run would: the file is taken over, and goes with this run's end.
  const int holder = open((dir / "ZAVOLCK").c_str(), O_RDONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  OverlapPlatform platform(Hook::kPause, 3, [holder] { close(holder); });
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_TRUE(result.output.starts_with(
      Banner() +
      "Waiting for another ZAVO run that uses the temporary files of the current directory...\n"
      "Processing caller log file"))
      << result.output;
  EXPECT_TRUE(result.output.ends_with(" Done.\n" + ExitLine(0))) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog());
  EXPECT_FALSE(dir.Exists("ZAVOLCK"));
}

// Another ZAVO run takes the log's lock file in the instant after /APPEND made it (before its
// second kernel lock: the current directory's, then the log's), and ends without removing it:
// /APPEND waits for that run, takes the file over, appends once and removes the file.
TEST(RunLocksRunTest, AppendWaitsForARunThatTookTheLockFileItMade) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5));
  int other_run = -1;
  // The other run lets go at the wait's first pause.
  struct LetGo : OverlapPlatform {
    using OverlapPlatform::OverlapPlatform;
    std::function<void()> at_pause;
    void Pause(std::int64_t millis) override {
      if (at_pause) std::exchange(at_pause, {})();
      OverlapPlatform::Pause(millis);
    }
  };
  LetGo run(Hook::kTryLock, 2, [&] {
    other_run = open((dir / "ZAVOLCK.CALLER").c_str(), O_RDONLY);
    EXPECT_EQ(flock(other_run, LOCK_EX | LOCK_NB), 0);
  });
  run.at_pause = [&] { close(other_run); };
  const RunResult result = RunInDirectory(dir.path(), run, {"CALLER", "/APPEND", "Backup", "done"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("Waiting for another ZAVO run on caller log \"CALLER\"...\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.Read("CALLER"), NumberedLog(5) + Record("01-15-92 (14:05)  ZAVO: Backup done"));
  EXPECT_FALSE(dir.Exists("ZAVOLCK.CALLER"));
}

TEST(RunLocksRunTest, StagedCopiesOfTwoLogsInOneDirectoryNeverCross) {
  // The first run is stopped at the rename of its staged copy, with the directory's guard
  // held, while the second run, from another current directory, reaches the same step.
  ScratchDir dir;
  dir.Write("nodes/N1", DatedLog());
  dir.Write("nodes/N2", LongLineLog());
  dir.Write("a1/KEEP", "");
  dir.Write("a2/KEEP", "");
  RunResult second;
  OtherFileSystemPlatform first(Hook::kRename, 1, [&] {
    OtherFileSystemPlatform platform;
    second = RunInDirectory(dir / "a2", platform, {"../nodes/N2", "/FIX"});
  });
  const RunResult result = RunInDirectory(dir / "a1", first, {"../nodes/N1", "/PURGE", "30"});
  EXPECT_TRUE(second.output.ends_with(
      "Waiting for another ZAVO run that stages a file in directory \"../nodes/\"...\n"
      "Error: another ZAVO run still stages a file in directory \"../nodes/\" after 10 "
      "minutes. Nothing done.\n" +
      ExitLine(1)))
      << second.output;
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(dir.Read("nodes/N2"), LongLineLog());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("nodes/N1"), KeptPart());
  EXPECT_EQ(NamesIn(dir / "nodes"), (std::vector<std::string>{"N1", "N2"}));
  EXPECT_EQ(NamesIn(dir / "a2"), std::vector<std::string>{"KEEP"});
}

}  // namespace
}  // namespace zavo::testing
