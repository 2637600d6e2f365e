// The pre-flight check's boundaries, with the free space of the current directory replaced: on
// its own, and as the whole program runs it.
#include "log/check_log.h"

#include <gtest/gtest.h>

#include <string>

#include "session/run.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

const std::string kNoSpace =
    "Error: insufficent drive space for temporary log file. Nothing done.\n";
const std::string kOutOfSync = "Warning: log file appears out of sync (62 char per line).\n";

// The note after kNoSpace, for the current directory `directory`.
std::string SpaceNote(const std::filesystem::path& directory, std::int64_t needed,
                      std::int64_t free) {
  return "Note: " + std::to_string(needed) + " bytes are needed in \"" + directory.string() +
         "\" (one and a half times the log's size); " + std::to_string(free) + " are free.\n";
}

// The note after the free space could not be read (the test platform fails with EIO).
std::string UnreadableSpaceNote(const std::filesystem::path& directory) {
  return "Note: the free space of \"" + directory.string() +
         "\" could not be read: Input/output error.\n";
}

struct SpaceCase {
  std::size_t log_size;
  std::int64_t free_space;
  bool passes;
};

// The check by itself: what it prints, how it ends and the facts it hands the operations.
TEST(CheckLogTest, GivesTheFactsOrEndsTheRun) {
  struct Case {
    std::size_t log_size;
    std::int64_t free_space;
    std::string output;
    session::Outcome outcome;
    std::int64_t line_count;
  };
  const Case cases[] = {
      {640, 960, "", session::Outcome::kGoOn, 10},
      {641, 962, kOutOfSync, session::Outcome::kGoOn, 10},
      {640, 959, kNoSpace + SpaceNote(std::filesystem::current_path(), 960, 959),
       session::Outcome::kFinishRun, 10},
      {319, 1 << 20, "Warning: caller log is too small to maintain. Nothing done.\n",
       session::Outcome::kFinishRun, 4},
      {640, -1,
       "Error: problem checking free space on current drive.\n" +
           UnreadableSpaceNote(std::filesystem::current_path()),
       session::Outcome::kFinishRun, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.log_size << " " << c.free_space);
    ScratchDir dir;
    dir.Write("CALLER", std::string(c.log_size, 'x'));
    TestPlatform platform;
    platform.free_space = c.free_space;
    session::Run run(platform);
    const Text file((dir / "CALLER").string());
    const logops::LogCheck check = logops::CheckLog(run, {.file = file, .shown = Text("CALLER")});
    run.FlushOutput();
    EXPECT_EQ(platform.output, c.output);
    EXPECT_EQ(check.outcome, c.outcome);
    EXPECT_EQ(run.exit_level(), c.outcome == session::Outcome::kGoOn ? 0 : 1);
    EXPECT_EQ(check.facts.name.file, file);
    EXPECT_EQ(check.facts.name.shown, Text("CALLER"));
    EXPECT_EQ(check.facts.size_bytes, static_cast<std::int64_t>(c.log_size));
    EXPECT_EQ(check.facts.line_count, c.line_count);
    // Only a log that passed is found out of step.
    EXPECT_EQ(check.facts.out_of_sync,
              c.outcome == session::Outcome::kGoOn && c.log_size % 64 != 0);
  }
}

TEST(CheckLogTest, FreeSpaceMustHoldOneAndAHalfLogs) {
  const SpaceCase cases[] = {
      {64000, 96000, true},  {64000, 95999, false}, {64001, 96001, true},
      {64001, 96000, false}, {320, 480, true},      {320, 479, false},
  };
  for (const SpaceCase& c : cases) {
    ScratchDir dir;
    const std::string log(c.log_size, 'x');
    dir.Write("CALLER", log);
    TestPlatform platform;
    platform.free_space = c.free_space;
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/NONE"});
    const std::string after_heading = result.output.substr(Heading("CALLER").size());
    if (c.passes) {
      // The check passes; an off-grid size gets its warning first (what the repair then makes
      // of the one long line does not matter here).
      EXPECT_EQ(after_heading.find(kNoSpace), std::string::npos)
          << c.log_size << " " << c.free_space;
      EXPECT_EQ(after_heading.rfind(kOutOfSync, 0) == 0, c.log_size % 64 != 0);
    } else {
      const std::int64_t size = static_cast<std::int64_t>(c.log_size);
      EXPECT_EQ(after_heading,
                kNoSpace + SpaceNote(dir.path(), size + size / 2, c.free_space) + ExitLine(1))
          << c.log_size << " " << c.free_space;
      EXPECT_EQ(result.exit_code, 1);
    }
  }
}

TEST(CheckLogTest, TooSmallIsReportedBeforeFreeSpace) {
  ScratchDir dir;
  dir.Write("CALLER", std::string(319, 'x'));
  TestPlatform platform;
  platform.free_space = 0;
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_EQ(result.output, Heading("CALLER") +
                               "Warning: caller log is too small to maintain. Nothing done.\n" +
                               ExitLine(1));
}

TEST(CheckLogTest, FreeSpaceThatCannotBeReadIsAnError) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5));
  TestPlatform platform;
  platform.free_space = -1;
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_EQ(result.output, Heading("CALLER") +
                               "Error: problem checking free space on current drive.\n" +
                               UnreadableSpaceNote(dir.path()) + ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
}

TEST(CheckLogTest, SecondCheckAfterTheRepairMeasuresAfresh) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5) + "x\r\n");  // 323 bytes: off the grid
  TestPlatform platform;
  platform.free_space = 1 << 20;
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/NONE"});
  // One warning: the repaired log (6 records) is on the grid at the second check, so the
  // unknown switch ends with the usage text (exit code 1) after one "No valid options" line;
  // a failed repair would have set ExitLevel and given a second one.
  EXPECT_EQ(result.output.find(kOutOfSync), result.output.rfind(kOutOfSync));
  const std::string no_valid_options = "No valid options specified on command line.";
  EXPECT_NE(result.output.find(no_valid_options), std::string::npos);
  EXPECT_EQ(result.output.find(no_valid_options), result.output.rfind(no_valid_options));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.Read("CALLER"), NumberedLog(5) + Record("x"));
}

}  // namespace
}  // namespace zavo::testing
