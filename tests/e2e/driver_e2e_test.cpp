// The driver end to end: the built binary in a scratch directory, output compared byte for byte.
#include <gtest/gtest.h>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

// Checks the program's behaviour around its operations: how the command line is sorted into help,
// version, usage text or an operation, which logs are refused, and when temporary files are
// removed. The tests lay out files in a scratch directory of their own, run the program there,
// then compare its output and exit code and often the files left behind. Two kinds of end are told
// apart. A finished operation removes leftover temporary files and prints an exit-code line; the
// usage text does neither. The constant below is shared by the tests that expect that text, so a
// change to one space of it shows up in all of them.
const std::string kUsage =
    "Usage: \"ZAVO [caller log path and name] [options]\"\n"
    "\n"
    "Options Summary - See documentation for detailed usage.\n"
    "\n"
    "    [caller log path and name] - full path and name of the caller log\n"
    "    /FIX - verifies each line conforms to PCBoard log standard\n"
    "    /SPLIT - break caller log into two semi-equal files\n"
    "    /APPEND [/MARKER] [/NOINFO] \"message\" - add informative text to log\n"
    "            /MARKER - add asterisk seperator after text\n"
    "            /NOINFO - do not include time and date stamp with text\n"
    "            \"message\" - text to place in log, the quotes are required\n"
    "    /PURGE [DAYS OLD] - remove old entries from log\n"
    "            DAYS OLD - number of days since last entry to start purge\n"
    "    /MOVE [DAYS OLD] [move command file] - remove old entries to a \"library\"\n"
    "          DAYS OLD - number of days since last entry to start moving\n"
    "          [move command file] - full path and name of file with move cmd\n";

// No operation given: the usage text, and exit code 1, so that a script sees that nothing ran.
TEST(DriverEndToEnd, TooFewParametersShowUsageWithExitCodeOneAndLeaveTemporaryFiles) {
  // Near misses of the help and version switches count as a lone parameter without an operation:
  // "--helpme" is not taken for "--help", nor "-version" for "--version".
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"CALLER"},
        std::vector<std::string>{"--helpme"}, std::vector<std::string>{"-version"}}) {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(5));
    // Planted so that the last check can tell whether this end of the run cleans up; its content
    // plays no part.
    dir.Write("ZAVOLOG.TMP", "left over");
    const ProcessResult result = RunZavo(dir.path(), arguments);
    EXPECT_EQ(result.output, Banner() + kUsage);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(dir.Exists("ZAVOLOG.TMP"));
  }
}

// Asked for, the usage text is followed by what DOS did not have.
const std::string kHelpAddition =
    "\n"
    "Also:\n"
    "    /DRY operation [arguments] - show what it would do, change nothing\n"
    "            /DRY stands alone, before the operation: ZAVO CALLER /DRY /MOVE 30\n"
    "    \"message\" - the quotes are not required: the words after /APPEND are text\n"
    "    --version - print the name and version\n"
    "    ZAVO_PROGRESS=tty - progress dots on a terminal only, not in mail or files\n"
    "\n"
    "Exit codes: 0 success, also --help and --version; 1 a failure ZAVO reports, or\n"
    "    this text after no recognised operation; N \"Runtime error N at ...\", an\n"
    "    unexpected file error (N the DOS error number). The seek and bad date\n"
    "    errors of /PURGE and /MOVE end with 1, without the exit-code line.\n";

// The spellings cover both letter cases, and the directory is empty because help needs no log.
TEST(DriverEndToEnd, HelpAskedForShowsUsageWithExitCodeZero) {
  for (const char* help : {"--help", "-h", "/?", "-H", "--HELP"}) {
    ScratchDir dir;
    const ProcessResult result = RunZavo(dir.path(), {help});
    EXPECT_EQ(result.output, Banner() + kUsage + kHelpAddition) << help;
    EXPECT_EQ(result.exit_code, 0) << help;
  }
}

TEST(DriverEndToEnd, VersionPrintsTheNameAndVersionAlone) {
  ScratchDir dir;
  const ProcessResult result = RunZavo(dir.path(), {"--version"});
  // The whole output is this one line: the banner that precedes the usage text must not appear, so
  // a script can read the version directly.
  EXPECT_EQ(result.output, std::string("ZAVO ") + ZAVO_VERSION + "\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST(DriverEndToEnd, MissingLogOrDirectoryIsNotFound) {
  ScratchDir dir;
  // The directory is created in upper case and asked for as "logdir", so the path does exist, yet
  // it must be reported like a missing log because it is no file.
  std::filesystem::create_directory(dir / "LOGDIR");
  for (const char* name : {"nolog", "logdir"}) {
    const ProcessResult result = RunZavo(dir.path(), {name, "/FIX"});
    // Wrapping the literal in std::string makes this compare characters; two plain char pointers
    // would compare addresses.
    const std::string shown = name == std::string("nolog") ? "NOLOG" : "LOGDIR";
    EXPECT_EQ(result.output, Banner() + "Error: caller log \"" + shown +
                                 "\" not found. Nothing done.\n" + ExitLine(1));
    EXPECT_EQ(result.exit_code, 1);
  }
}

// A typo in the operation: the usage text, no exit-code line, and exit code 1 for cron to see.
TEST(DriverEndToEnd, UnknownSwitchShowsUsageWithExitCodeOne) {
  // Every list needs at least two entries, since the failure messages read the second. "--help"
  // counts as help only in first place, and "/DRY" is no operation by itself.
  const std::vector<std::vector<std::string>> typos = {
      {"CALLER", "/xyz"},  {"CALLER", "/MOEV", "30"}, {"CALLER", "MOVE", "30"},
      {"CALLER", "-move"}, {"CALLER", "--help"},      {"CALLER", "/DRY"}};
  for (const std::vector<std::string>& arguments : typos) {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(5));
    dir.Write("MOVELOG.TMP", "left over");
    const ProcessResult result = RunZavo(dir.path(), arguments);
    EXPECT_EQ(result.output,
              Heading("CALLER") + "No valid options specified on command line.\n\n" + kUsage)
        << arguments[1];
    EXPECT_EQ(result.exit_code, 1) << arguments[1];
    // Nothing was recognised, so no clean-up ran, unlike after a finished /FIX.
    EXPECT_TRUE(dir.Exists("MOVELOG.TMP"));
    EXPECT_EQ(dir.Read("CALLER"), NumberedLog(5));
  }
}

TEST(DriverEndToEnd, LowerCasePathAndSwitchAreUpperCasedAndFound) {
  ScratchDir dir;
  const std::string log = NumberedLog(5);
  dir.Write("pcb/caller", log);
  const ProcessResult result = RunZavo(dir.path(), {"pcb/caller", "/fix"});
  // The path is shown in upper case although the file on disk has a lower-case name, which must
  // still be found.
  EXPECT_EQ(result.output, Heading("PCB/CALLER") +
                               "Fix log to conform to the PCBoard standard log of 62 char per "
                               "line...\nWorking. Done.\n" +
                               ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  // The records already have the standard length, so the fix must give back the same bytes.
  EXPECT_EQ(dir.Read("pcb/caller"), log);
}

TEST(DriverEndToEnd, LogsBelowFiveRecordsAreTooSmall) {
  struct Case {
    std::size_t size;
    std::string message;
  };
  const std::string too_small = "Warning: caller log is too small to maintain. Nothing done.\n";
  // Records take 64 bytes, so five need 320. The sizes are an empty file, one byte less than a
  // single record, and one byte less than the limit: 319 is refused, while the five-record logs of
  // the other tests are accepted.
  for (const Case& c : {Case{0, too_small}, Case{63, too_small}, Case{319, too_small}}) {
    ScratchDir dir;
    dir.Write("CALLER", std::string(c.size, 'x'));
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
    EXPECT_EQ(result.output, Heading("CALLER") + c.message + ExitLine(1)) << c.size;
    EXPECT_EQ(result.exit_code, 1);
    // A refused log is neither padded nor cut.
    EXPECT_EQ(dir.Read("CALLER").size(), c.size);
  }
}

TEST(DriverEndToEnd, FinishRunRemovesLeftoverTemporaryFiles) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5));
  dir.Write("ZAVOLOG.TMP", "old");
  // Both names are removed after a /FIX, whichever operation might have left them.
  dir.Write("MOVELOG.TMP", "old");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
  EXPECT_FALSE(dir.Exists("MOVELOG.TMP"));
}

TEST(DriverEndToEnd, FirstMatchingSwitchWinsAndParameterThreeIsNotASwitch) {
  ScratchDir dir;
  // Both runs below use this log; the first leaves it at five records, so the second is not
  // stopped for its size.
  dir.Write("CALLER", NumberedLog(5));
  // "X/FIXALL" contains /FIX; the /FIX given third is only an argument.
  const ProcessResult fixed = RunZavo(dir.path(), {"CALLER", "X/FIXALL"});
  EXPECT_NE(fixed.output.find("Fix log to conform"), std::string::npos);
  const ProcessResult none = RunZavo(dir.path(), {"CALLER", "/NONE", "/FIX"});
  EXPECT_NE(none.output.find("No valid options"), std::string::npos);
  // The absent heading shows that the third parameter was not tried after the second failed to
  // match.
  EXPECT_EQ(none.output.find("Fix log to conform"), std::string::npos);
}

}  // namespace
}  // namespace zavo::testing
