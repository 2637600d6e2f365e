// What a run does after its automatic repair failed (a read-only log off the 64-byte grid): the
// repair's warnings and its exit level decide what the requested operation does next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

const std::string kOutOfSync = "Warning: log file appears out of sync (62 char per line).\n";
const std::string kNoValidOptions = "No valid options specified on command line.\n\n";

// The log: dated calls on the grid, then a line without its line end.
std::string OffGridLog() { return Records(DatedLines(6, 1)) + "Nightly event ran"; }

// Everything the run prints up to the second check, which finds the log still off the grid.
std::string FailedRepair() {
  return Heading("CALLER") + kOutOfSync +
         "Fix log to conform to the PCBoard standard log of 62 char per line...\n" +
         "Working.Warning: could not delete old caller log \"CALLER\".\n" +
         "Warning: could not rename temp caller log to \"CALLER\".\n" +
         "Note: caller log \"CALLER\" could not be replaced: it is read-only (its owner write bit "
         "is clear).\n" +
         " Done.\n" + kOutOfSync;
}

TEST(FailedRepairEndToEnd, LaterStepsActOnTheExitLevelAndTheLogStillOffTheGrid) {
  struct Case {
    std::vector<std::string> arguments;
    std::string rest;  // what follows the failed repair: all of it, or up to the usage text
    bool usage_follows;
    int exit_code;
    std::vector<std::string> files_after;
  };
  const std::vector<std::string> untouched = {"CALLER", "MOVE.CMD"};
  const Case cases[] = {
      // The engine returns once the move command file is read: the exit level is already 1.
      {{"CALLER", "/MOVE", "7", "MOVE.CMD"},
       "Move old entries from the caller log into archive...\n" + ExitLine(1),
       false,
       1,
       untouched},
#ifndef _WIN32
      // /PURGE has no such test: it goes on with the log off the grid and meets the
      // unterminated last line where a record should end, the engine's direct end. (On
      // Windows the purge cannot make the failed repair's ZAVOLOG.TMP anew, and ends with
      // "could not create temporary caller log" instead.)
      {{"CALLER", "/PURGE", "7"},
       "Purge old entries from the caller log...\nWorking.Seek error (p2), problem accessing "
       "caller log. \n",
       false,
       1,
       {"CALLER", "MOVE.CMD", "ZAVOLOG.TMP"}},
#endif
      // /FIX is passed over while the log is off the grid; the usage text then says twice that
      // no valid option was given, and leaves the temporary file as the usage text always does.
      {{"CALLER", "/FIX"},
       kNoValidOptions + kNoValidOptions + "Usage: ",
       true,
       1,
       {"CALLER", "MOVE.CMD", "ZAVOLOG.TMP"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", OffGridLog());
    dir.Write("MOVE.CMD", "true $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
    MakeReadOnly(dir / "CALLER");
    const ProcessResult result = RunZavo(dir.path(), c.arguments);
    const std::string expected = FailedRepair() + c.rest;
    EXPECT_EQ(c.usage_follows ? result.output.substr(0, expected.size()) : result.output, expected)
        << c.arguments[1];
    if (c.usage_follows) {
      EXPECT_EQ(result.output.find("Program Exit Code"), std::string::npos) << c.arguments[1];
    }
    EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments[1];
    EXPECT_EQ(NamesIn(dir.path()), c.files_after) << c.arguments[1];
    EXPECT_EQ(dir.Read("CALLER"), OffGridLog()) << c.arguments[1];
  }
}

}  // namespace
}  // namespace zavo::testing
