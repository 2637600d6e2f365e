// The rewrite's snapshot in whole runs: a last record still being written when the run starts
// is held back from the pass and carried whole once it is complete, and a last line that does
// not grow, with no writer holding the log, is read as before; /SPLIT leaves such a record out
// while its writer holds the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

// A record in flight: its first part is on disk when the run starts, the rest arrives while the
// run reads the log. It is held back from the pass and carried whole; a last line that does
// not grow is read as before.
TEST(LogRewriteRunTest, ARecordInFlightIsCarriedWholeAndALastLineThatDoesNotGrowIsReadAsBefore) {
  const std::string first_part = "01-15-92 (14:06)  A CALLER WH";
  const std::string rest = kNewCall.substr(first_part.size());
  struct Case {
    std::vector<std::string> arguments;
    std::string log;
    bool grows;
    std::string result;
  };
  const std::vector<Case> cases = {
      {{"CALLER", "/FIX"}, LongLineLog(), true, FixedLongLineLog() + kNewCall},
      {{"CALLER", "/PURGE", "30"}, DatedLog(), true, KeptPart() + kNewCall},
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, DatedLog(), true, KeptPart() + kNewCall},
      {{"CALLER", "/FIX"}, LongLineLog(), false, FixedLongLineLog() + Record(first_part)},
      {{"CALLER", "/PURGE", "30"}, DatedLog(), false, KeptPart() + Record(first_part)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", c.log + first_part);
    dir.Write("MOVE.CMD", kMoveCommandFile);
    // Read 2 is the first of the pass (of the automatic repair for /PURGE and /MOVE, whose
    // log is off the grid).
    OverlapPlatform platform(Hook::kRead, 2, [&] {
      if (c.grows) AppendTo(dir / "CALLER", rest);
    });
    const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
    EXPECT_EQ(result.exit_code, 0) << c.arguments[1] << result.output;
    EXPECT_EQ(dir.Read("CALLER"), c.result) << c.arguments[1] << c.grows;
  }
}

// A record in flight whose writer holds the log open through its writes (as one that opens the
// log for each record does): though the log has not grown by the commit, the record is still
// held back, and carried whole once the writer has written the rest and let go (before the
// writer check of the replacement). Without a writer the unterminated last line is read as
// before.
TEST(LogRewriteRunTest, ARecordInFlightIsHeldBackWhileItsWriterHoldsTheLog) {
  const std::string first_part = "01-15-92 (14:06)  A CALLER WH";
  for (const bool writing : {true, false}) {
    ScratchDir dir;
    dir.Write("CALLER", LongLineLog() + first_part);
    int writer = writing ? open((dir / "CALLER").c_str(), O_WRONLY | O_APPEND) : -1;
    OverlapPlatform platform(Hook::kFindWriters, 2, [&] {
      if (writer < 0) return;
      const std::string rest = kNewCall.substr(first_part.size());
      EXPECT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
      close(writer);
    });
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog() + (writing ? kNewCall : Record(first_part)))
        << writing;
  }
}

// /SPLIT leaves out an unterminated last record while a writer holds the log (it may still be
// writing it), so that the split files are the start of the log; without a writer it splits
// the last line as any other.
TEST(LogRewriteRunTest, ARecordInFlightIsNotSplitWhileItsWriterHoldsTheLog) {
  const std::string in_flight(64, 'P');  // on the grid, but without its line end yet
  for (const bool writing : {true, false}) {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(8) + in_flight);
    const int writer = writing ? open((dir / "CALLER").c_str(), O_WRONLY | O_APPEND) : -1;
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/SPLIT"});
    if (writer >= 0) close(writer);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dir.Read("CALLER.1") + dir.Read("CALLER.2"),
              NumberedLog(8) + (writing ? "" : in_flight + "\r\n"))
        << writing;
  }
}

}  // namespace
}  // namespace zavo::testing
