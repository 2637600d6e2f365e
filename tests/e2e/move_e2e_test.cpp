// /MOVE end to end with a real /bin/sh and a real tar: the library log, the archive, the
// shell outcomes, on real files.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/age_rule_example.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

const std::string kTitle = "Move old entries from the caller log into archive...\n";

std::string WholeLog() { return Records(AgeRuleExampleLines()); }

// ARCmmyy.TAR for today (the test runs the program with TZ=UTC).
std::string TodaysArchiveName() {
  const std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  const auto two_digits = [](int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); };
  return "ARC" + two_digits(utc.tm_mon + 1) + two_digits(utc.tm_year % 100) + ".TAR";
}

std::string MoveCommandFile(const std::string& line1) {
  return line1 + "\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n";
}

std::string MovedReport(int kept, int moved, const std::string& library) {
  return kTitle + "Working." + ProgressBytes(1 + kept + moved) + " Done.\n" +
         "Lines kept in current caller log: " + std::to_string(kept) + ".\n" +
         "Lines moved from caller log: " + std::to_string(moved) + " to library log \"" + library +
         "\". \n";
}

TEST(MoveEndToEnd, OldLinesGoToTheLibraryLogAndIntoTheArchive) {
  ScratchDir dir;
  dir.Write("CALLER", WholeLog());
  dir.Write("MOVE.CMD", MoveCommandFile("tar -rf $ #"));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
  const std::string archive = TodaysArchiveName();
  const std::string command = "tar -rf " + archive + " LIB010292.LOG";
  EXPECT_EQ(result.output, Heading("CALLER") + MovedReport(4, 5, "LIB010292.LOG") +
                               "Shelling to execute: \"" + command + "\"\n\n" +
                               "ZAVO Move Shell successful on: \"" + command + "\"...\n" +
                               ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
  EXPECT_EQ(dir.Read("LIB010292.LOG"), Records(kOldPart));
  // The archive holds the library log.
  const std::string extract = "cd '" + dir.path().string() + "' && tar -xOf " + archive +
                              " LIB010292.LOG > extracted";
  ASSERT_EQ(std::system(extract.c_str()), 0);
  EXPECT_EQ(dir.Read("extracted"), Records(kOldPart));
  EXPECT_FALSE(dir.Exists("MOVELOG.TMP"));
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

TEST(MoveEndToEnd, NothingOldMeansNoLibraryLogAndNoCommand) {
  ScratchDir dir;
  dir.Write("CALLER", Records(kKeptPart) + Record("01-12-92 (13:00) (1) ONE MORE"));
  dir.Write("MOVE.CMD", MoveCommandFile("tar -rf $ #"));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
  EXPECT_EQ(result.output, Heading("CALLER") + MovedReport(5, 0, "LIB010692.LOG") +
                               "No lines moved, nothing added to library archive.\n" +
                               ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(dir.Exists("LIB010692.LOG"));
  EXPECT_FALSE(dir.Exists(TodaysArchiveName()));
}

TEST(MoveEndToEnd, ExistingLibraryLogIsNeverOverwritten) {
  ScratchDir dir;
  const std::string log = WholeLog();
  dir.Write("CALLER", log);
  dir.Write("MOVE.CMD", MoveCommandFile("tar -rf $ #"));
  dir.Write("LIB010292.LOG", "an earlier library log");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
  EXPECT_EQ(result.output, Heading("CALLER") + kTitle + "Working." + ProgressBytes(10) +
                               "\nRuntime error 5 at rename MOVELOG.TMP.\n");
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(dir.Read("CALLER"), log);
  EXPECT_EQ(dir.Read("LIB010292.LOG"), "an earlier library log");
}

TEST(MoveEndToEnd, ShellOutcomes) {
  struct Case {
    std::string command_line;
    bool comspec;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"test -n $ && test -n # && exit 3", true,
       "\nZAVO Move Shell Unsuccessful, child errorlevel detected: 3.\n"},
      // The shell kills itself: a signal gives a non-zero high byte (2, signal 9).
      {"test -n $ && kill -9 $$ ; : #", true, "\nZAVO Move Shell Unsuccessful, child errorlevel detected: 521.\n"},
      {"tar -rf $ #", false, "Shell Error Number: 2\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", WholeLog());
    dir.Write("MOVE.CMD", MoveCommandFile(c.command_line));
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TZ=UTC"};
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"},
                                         c.comspec ? nullptr : &environment);
    std::string command = c.command_line;
    command.replace(command.find('$'), 1, TodaysArchiveName());
    command.replace(command.find('#'), 1, "LIB010292.LOG");
    EXPECT_EQ(result.output, Heading("CALLER") + MovedReport(4, 5, "LIB010292.LOG") +
                                 "Shelling to execute: \"" + command + "\"\n" + c.outcome +
                                 ExitLine(1))
        << c.command_line;
    EXPECT_EQ(result.exit_code, 1);
    // Nothing is undone: the new caller log and the library log stay.
    EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
    EXPECT_EQ(dir.Read("LIB010292.LOG"), Records(kOldPart));
  }
}

TEST(MoveEndToEnd, DefaultMoveCommandFileIsLookedForInTheCurrentDirectory) {
  ScratchDir dir;
  const std::string log = WholeLog();
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7"});
  EXPECT_EQ(result.output,
            Heading("CALLER") + kTitle +
                "Warning: no move command file specified. Using default: \"MOVE.CMD\"\n"
                "Error: move command file \"move.cmd\" not found.\n" +
                ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.Read("CALLER"), log);
}

}  // namespace
}  // namespace zavo::testing
