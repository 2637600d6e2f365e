// The pre-flight check's boundaries, with the free space of the current directory replaced.
#include <gtest/gtest.h>

#include <string>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

const std::string kNoSpace =
    "Error: insufficent drive space for temporary log file. Nothing done.\n";
const std::string kOutOfSync = "Warning: log file appears out of sync (62 char per line).\n";

struct SpaceCase {
  std::size_t log_size;
  std::int64_t free_space;
  bool passes;
};

TEST(CheckLogTest, FreeSpaceMustHoldOneAndAHalfLogs) {
  const SpaceCase cases[] = {
      {64000, 96000, true},  {64000, 95999, false}, {64001, 96001, true},
      {64001, 96000, false}, {320, 480, true},       {320, 479, false},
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
      EXPECT_EQ(after_heading.find(kNoSpace), std::string::npos) << c.log_size << " " << c.free_space;
      EXPECT_EQ(after_heading.rfind(kOutOfSync, 0) == 0, c.log_size % 64 != 0);
    } else {
      EXPECT_EQ(after_heading, kNoSpace + ExitLine(1)) << c.log_size << " " << c.free_space;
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
                               ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
}

TEST(CheckLogTest, SecondCheckAfterTheRepairMeasuresAfresh) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5) + "x\r\n");  // 323 bytes: off the grid
  TestPlatform platform;
  platform.free_space = 1 << 20;
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/NONE"});
  // One warning: the repaired log (6 records) is on the grid at the second check, so the
  // unknown switch ends with the usage text and exit code 0.
  EXPECT_EQ(result.output.find(kOutOfSync), result.output.rfind(kOutOfSync));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("CALLER"), NumberedLog(5) + Record("x"));
}

}  // namespace
}  // namespace zavo::testing
