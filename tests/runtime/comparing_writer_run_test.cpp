// A result equal to the log is not written back: the log keeps its file, its time and its
// bytes, and no temporary file is left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

// Each case runs one command in its own scratch directory and compares the log's stat data and
// bytes from before and after the run.
TEST(ComparingWriterRunTest, ALogThatNeedsNothingIsNotWrittenBack) {
  struct Case {
    std::string log;
    std::vector<std::string> arguments;
    std::string tail;
  };
  // The purge case holds two copies of KeptPart() and expects 6 kept lines, so each copy counts as
  // 3.
  const std::vector<Case> cases = {
      {NumberedLog(8), {"CALLER", "/FIX"}, " Done.\n" + ExitLine(0)},
      {KeptPart() + KeptPart(),
       {"CALLER", "/PURGE", "30"},
       "Lines purged from caller log: 0. Lines kept: 6.\n" + ExitLine(0)},
      {KeptPart() + KeptPart(),
       {"CALLER", "/MOVE", "30", "MOVE.CMD"},
       "No lines moved, nothing added to library archive.\n" + ExitLine(0)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", c.log);
    // Written for every case, though only the /MOVE case names it.
    dir.Write("MOVE.CMD", kMoveCommandFile);
    struct stat before {};
    ASSERT_EQ(stat((dir / "CALLER").c_str(), &before), 0);
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
    EXPECT_TRUE(result.output.ends_with(c.tail)) << result.output;
    EXPECT_EQ(result.exit_code, 0);
    struct stat after {};
    ASSERT_EQ(stat((dir / "CALLER").c_str(), &after), 0);
    // Equal bytes alone would not show a replacement: a new file renamed over the log has another
    // inode. The switch in arguments[1] labels the failing case.
    EXPECT_EQ(after.st_ino, before.st_ino) << c.arguments[1];
    // A rewrite in place keeps the inode, so the modification time is compared too.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.arguments[1];
    EXPECT_EQ(dir.Read("CALLER"), c.log);
    EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
  }
}

}  // namespace
}  // namespace zavo::testing
