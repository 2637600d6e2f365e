// /MOVE end to end with the host's real interpreter and archiver (/bin/sh and tar; cmd.exe and
// copy): the library log, the archive, the shell outcomes, on real files.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <ctime>
#include <string>
#include <vector>

#include "support/age_rule_example.h"
#include "support/host_shell.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/utc_time.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

const std::string kTitle = "Move old entries from the caller log into archive...\n";

std::string WholeLog() { return Records(AgeRuleExampleLines()); }

// ARCmmyy.TAR for today (the test runs the program with TZ=UTC).
std::string TodaysArchiveName() {
  const std::time_t now = std::time(nullptr);
  const std::tm utc = UtcParts(now);
  const auto two_digits = [](int n) {
    return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
  };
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

// The whole report of a move of 5 old lines out of the example log whose archive command ran
// and succeeded.
std::string ArchivedReport(const std::string& command) {
  return Heading("CALLER") + MovedReport(4, 5, "LIB010292.LOG") + "Shelling to execute: \"" +
         command + "\"\n\n" + "ZAVO Move Shell successful on: \"" + command + "\"...\n" +
         ExitLine(0);
}

#ifndef _WIN32
// The shell command that extracts the library log from `archive` into the file "extracted".
std::string ExtractCommand(const ScratchDir& dir, const std::string& archive) {
  return "cd '" + dir.path().string() + "' && tar -xOf " + archive + " LIB010292.LOG > extracted";
}
#endif

TEST(MoveEndToEnd, OldLinesGoToTheLibraryLogAndIntoTheArchive) {
  ScratchDir dir;
  dir.Write("CALLER", WholeLog());
  dir.Write("MOVE.CMD", MoveCommandFile(HostCommands().archive));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
  const std::string archive = TodaysArchiveName();
  const std::string command = WithNames(HostCommands().archive, archive, "LIB010292.LOG");
  EXPECT_EQ(result.output, ArchivedReport(command));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
  EXPECT_EQ(dir.Read("LIB010292.LOG"), Records(kOldPart));
  // The archive holds the library log (on Windows the archive command is a copy).
#ifdef _WIN32
  EXPECT_EQ(dir.Read(archive), Records(kOldPart));
#else
  ASSERT_EQ(std::system(ExtractCommand(dir, archive).c_str()), 0);
  EXPECT_EQ(dir.Read("extracted"), Records(kOldPart));
#endif
  EXPECT_FALSE(dir.Exists("MOVELOG.TMP"));
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

TEST(MoveEndToEnd, NothingOldMeansNoLibraryLogAndNoCommand) {
  ScratchDir dir;
  dir.Write("CALLER", Records(kKeptPart) + Record("01-12-92 (13:00) (1) ONE MORE"));
  dir.Write("MOVE.CMD", MoveCommandFile(HostCommands().archive));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
  EXPECT_EQ(result.output, Heading("CALLER") + MovedReport(5, 0, "LIB010692.LOG") +
                               "No lines moved, nothing added to library archive.\n" + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(dir.Exists("LIB010692.LOG"));
  EXPECT_FALSE(dir.Exists(TodaysArchiveName()));
}

// A log of today's BBS writes two-digit years of the 2000s: a four-digit library log picture
// names the year in full.
TEST(MoveEndToEnd, FourDigitLibraryLogPictureOfATwoDigitYear) {
  ScratchDir dir;
  const std::vector<std::string> lines = {"12-01-26 (10:00) OLD", "   Minutes used: 5",
                                          "12-20-26 (10:00) YOUNG", "   Minutes used: 7",
                                          "12-25-26 (10:00) LAST"};
  dir.Write("CALLER", Records(lines));
  dir.Write("MOVE.CMD",
            HostCommands().archive + std::string("\r\nARCmmyy.TAR\r\nLIByyyymmdd.LOG\r\n"));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("Lines moved from caller log: 2 to library log "
                               "\"LIB20261201.LOG\". \n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.Read("LIB20261201.LOG"), Records({lines[0], lines[1]}));
  EXPECT_EQ(dir.Read("CALLER"), Records({lines.begin() + 2, lines.end()}));
}

TEST(MoveEndToEnd, ExistingLibraryLogIsNeverOverwritten) {
  ScratchDir dir;
  const std::string log = WholeLog();
  dir.Write("CALLER", log);
  dir.Write("MOVE.CMD", MoveCommandFile(HostCommands().archive));
  dir.Write("LIB010292.LOG", "an earlier library log");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
  EXPECT_EQ(result.output, Heading("CALLER") + kTitle + "Working." + ProgressBytes(10) +
                               "\nRuntime error 5 at rename MOVELOG.TMP to LIB010292.LOG.\n");
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(dir.Read("CALLER"), log);
  EXPECT_EQ(dir.Read("LIB010292.LOG"), "an earlier library log");
}

// COMSPEC naming an interpreter that is not there.
#ifdef _WIN32
const std::string kMissingShell = "COMSPEC=C:\\windows\\no-such-shell.exe";
#else
const std::string kMissingShell = "COMSPEC=/no/such/shell";
#endif

// The line after every failure of the archiver.
const std::string kWhereTheCallsAre =
    "Note: the moved calls are in library log \"LIB010292.LOG\"; the next run will not touch "
    "them.\n";

// Names a sysop would not want get one note each before the work, in the dry run too; the move
// goes on as before.
TEST(MoveEndToEnd, UnwantedNamesGetANoteBeforeTheWork) {
  const std::string year = std::to_string(UtcParts(std::time(nullptr)).tm_year + 1900);
  const std::string blank =
      " holds a blank, which a command may take for the end of the name: upper-case date letters "
      "in picture ";
  const std::string zeros = " give blanks for leading zeros, lower-case ones give zeros.\n";
  struct Case {
    std::string archive_picture;
    std::string library_picture;
    std::string archive;
    std::string library;
    std::string notes;
  };
  const std::vector<Case> cases = {
      {"ARCYYYYYY.TAR", "LIBmmddyy.LOG", "ARC  " + year + ".TAR", "LIB010292.LOG",
       "Note: archive name \"ARC  " + year + ".TAR\"" + blank + "\"ARCYYYYYY.TAR\"" + zeros},
      {"ARCmmyy.TAR", "LIBMMDDYY.LOG", TodaysArchiveName(), "LIB 1 292.LOG",
       "Note: library log name \"LIB 1 292.LOG\"" + blank + "\"LIBMMDDYY.LOG\"" + zeros},
      {"ARCYYYYYY.TAR", "LIBMMDDYY.LOG", "ARC  " + year + ".TAR", "LIB 1 292.LOG",
       "Note: archive name \"ARC  " + year + ".TAR\"" + blank + "\"ARCYYYYYY.TAR\"" + zeros +
           "Note: library log name \"LIB 1 292.LOG\"" + blank + "\"LIBMMDDYY.LOG\"" + zeros},
      {"ARCmmyy.TAR", "LIB.LOG", TodaysArchiveName(), "LIB.LOG",
       "Note: library log picture \"LIB.LOG\" holds no date letters (m, d, y), so every night "
       "names the same library log; a night that finds it still there ends with Runtime error "
       "5.\n"},
      // Two faults of one name, one note each.
      {"ARCmmyy.TAR", "N1 LIB.LOG", TodaysArchiveName(), "N1 LIB.LOG",
       "Note: library log name \"N1 LIB.LOG\" holds a blank, which a command may take for the "
       "end of the name.\nNote: library log picture \"N1 LIB.LOG\" holds no date letters (m, d, "
       "y), so every night names the same library log; a night that finds it still there ends "
       "with Runtime error 5.\n"},
#ifndef _WIN32
      // POSIX takes the name; Windows refuses it, and the rename fails after the same note.
      {"ARCmmyy.TAR", "LIB\x01mmdd.LOG", TodaysArchiveName(),
       "LIB\x01"
       "0102.LOG",
       "Note: library log name \"LIB^A0102.LOG\" holds a control character.\n"},
#endif
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", WholeLog());
    const std::string command_line = HostCommands().succeed;
    dir.Write("MOVE.CMD",
              command_line + "\r\n" + c.archive_picture + "\r\n" + c.library_picture + "\r\n");
    const ProcessResult dry = RunZavo(dir.path(), {"CALLER", "/DRY", "/MOVE", "7", "MOVE.CMD"});
    EXPECT_NE(dry.output.find(kTitle + c.notes), std::string::npos) << dry.output;
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
    const std::string command = WithNames(command_line, c.archive, c.library);
    EXPECT_EQ(result.output, Heading("CALLER") + kTitle + c.notes +
                                 MovedReport(4, 5, c.library).substr(kTitle.size()) +
                                 "Shelling to execute: \"" + command + "\"\n\n" +
                                 "ZAVO Move Shell successful on: \"" + command + "\"...\n" +
                                 ExitLine(0))
        << c.library_picture;
    EXPECT_EQ(dir.Read(c.library), Records(kOldPart));
  }
}

// A first dated line without a valid date would name the library log with blanks: refused
// before anything changes, with the line's number and text.
TEST(MoveEndToEnd, InvalidFirstDateRefusesAndChangesNothing) {
  std::vector<std::string> lines = AgeRuleExampleLines();
  lines.insert(lines.begin() + 1, "13-45-92 (10:00) (1) NOT A DATE");
  const std::string log = Records(lines);
  const std::string refusal =
      "Error: line 2 of caller log \"CALLER\", its first dated line, has no valid date to name "
      "the library log: \"" +
      Record(lines[1]).substr(0, 62) + "\". Nothing done.\n";
  for (const bool dry_run : {false, true}) {
    ScratchDir dir;
    dir.Write("CALLER", log);
    dir.Write("MOVE.CMD", MoveCommandFile(HostCommands().succeed));
    std::vector<std::string> arguments = {"CALLER", "/MOVE", "7", "MOVE.CMD"};
    if (dry_run) arguments.insert(arguments.begin() + 1, "/DRY");
    const ProcessResult result = RunZavo(dir.path(), arguments);
    const std::string dry_notes =
        dry_run ? "Dry run: nothing on disk changes and no command runs; the other lines are "
                  "those a real run would print.\n"
                : "";
    const std::string dry_end =
        dry_run ? "Dry run: nothing on disk was changed; a real run would end with the exit code "
                  "below.\n"
                : "";
    EXPECT_EQ(result.output,
              Heading("CALLER") + dry_notes + kTitle + refusal + dry_end + ExitLine(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(dir.Read("CALLER"), log);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"CALLER", "MOVE.CMD"}));
  }
}

TEST(MoveEndToEnd, ShellOutcomes) {
  struct Case {
    std::string command_line;
    bool comspec;  // the host's interpreter, or COMSPEC naming a missing file
    std::string outcome;
  };
#ifdef _WIN32
  const std::vector<Case> cases = {
      {"exit /b 3 & rem $ #", true,
       "\nZAVO Move Shell Unsuccessful, child errorlevel detected: 3.\n"},
      // Every exit code whole: cmd's "not recognized", and that of a program Ctrl-C ended.
      {"exit /b 9009 & rem $ #", true,
       "\nZAVO Move Shell Unsuccessful, child errorlevel detected: 9009.\n"},
      {"exit /b -1073741510 & rem $ #", true,
       "\nZAVO Move Shell Unsuccessful, child errorlevel detected: 3221225786.\n"},
      {HostCommands().archive, false, "Shell Error Number: 2\n"},
  };
#else
  const std::vector<Case> cases = {
      {"test -n $ && test -n # && exit 3", true,
       "\nZAVO Move Shell Unsuccessful, child errorlevel detected: 3.\n"},
      // The shell kills itself: a signal gives a non-zero high byte (2, signal 9).
      {"test -n $ && kill -9 $$ ; : #", true,
       "\nZAVO Move Shell Unsuccessful, child errorlevel detected: 521.\n"},
      {HostCommands().archive, false, "Shell Error Number: 2\n"},
  };
#endif
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", WholeLog());
    dir.Write("MOVE.CMD", MoveCommandFile(c.command_line));
    // The host's environment with COMSPEC naming a file that is not there.
    std::vector<std::string> environment = {"TZ=UTC", kMissingShell};
    for (const std::string& entry : ShellEnvironment()) {
      if (!entry.starts_with("COMSPEC=")) environment.push_back(entry);
    }
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"},
                                         c.comspec ? nullptr : &environment);
    const std::string command = WithNames(c.command_line, TodaysArchiveName(), "LIB010292.LOG");
    EXPECT_EQ(result.output, Heading("CALLER") + MovedReport(4, 5, "LIB010292.LOG") +
                                 "Shelling to execute: \"" + command + "\"\n" + c.outcome +
                                 kWhereTheCallsAre + ExitLine(1))
        << c.command_line;
    EXPECT_EQ(result.exit_code, 1);
    // Nothing is undone: the new caller log and the library log stay.
    EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
    EXPECT_EQ(dir.Read("LIB010292.LOG"), Records(kOldPart));
  }
}

#ifndef _WIN32
// POSIX's own: signals to the process group, inherited signal dispositions, and /bin/sh when
// COMSPEC is unset. Windows has no signals of this kind (a child ended by Ctrl-C is among the
// shell outcomes above) and always sets ComSpec.

// Runs /MOVE 7 with `command_line` as the move command, started as `launch` says, and checks the
// whole output: the move, the shell line and then `outcome`.
void ExpectMoveWithCommand(const std::string& command_line, const ZavoLaunch& launch,
                           const std::string& outcome, int exit_code) {
  ScratchDir dir;
  dir.Write("CALLER", WholeLog());
  dir.Write("MOVE.CMD", MoveCommandFile(command_line));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"}, launch);
  std::string command = command_line;
  command.replace(command.find('$'), 1, TodaysArchiveName());
  command.replace(command.find('#'), 1, "LIB010292.LOG");
  EXPECT_EQ(result.output, Heading("CALLER") + MovedReport(4, 5, "LIB010292.LOG") +
                               "Shelling to execute: \"" + command + "\"\n" + outcome +
                               (exit_code == 0 ? "" : kWhereTheCallsAre) + ExitLine(exit_code));
  EXPECT_EQ(result.end_signal, 0);
  EXPECT_EQ(result.exit_code, exit_code);
  EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
  EXPECT_EQ(dir.Read("LIB010292.LOG"), Records(kOldPart));
}

// Ctrl-C or Ctrl-\ at the terminal signals the whole foreground group: the archiver and ZAVO.
// The shell here sends the signal to its group, as the terminal would; ZAVO, leading that group,
// outlives it and reports the archiver's end.
TEST(MoveEndToEnd, SignalToTheGroupDuringTheArchiverIsReportedAsItsEnd) {
  const struct {
    const char* signal;
    const char* completion;  // high byte 1 for SIGINT (2), 2 for any other (SIGQUIT is 3)
  } cases[] = {{"INT", "258"}, {"QUIT", "515"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    ZavoLaunch launch;
    launch.own_process_group = true;
    ExpectMoveWithCommand(
        std::string("test -n $ && test -n # && kill -") + c.signal + " 0", launch,
        std::string("\nZAVO Move Shell Unsuccessful, child errorlevel detected: ") + c.completion +
            ".\n",
        1);
  }
}

// The archiver starts with the dispositions ZAVO was given (as under system(3)), except that
// SIGCHLD is always at its default: an inherited "ignore" would have hidden its end from ZAVO.
// The command succeeds only when the standard signals ignored in it are exactly those expected
// (the real-time ones above them are the C library's and the environment's business).
TEST(MoveEndToEnd, ArchiverStartsWithTheInheritedSignalsButSigchld) {
  const struct {
    const char* name;
    std::vector<int> ignored;  // when ZAVO starts
    const char* child_mask;    // the archiver's ignored signals 1 to 31, as a bit mask
  } cases[] = {
      {"nothing ignored", {}, "0"},
      {"SIGCHLD ignored", {SIGCHLD}, "0"},
      {"SIGPIPE ignored", {SIGPIPE}, "4096"},
      {"SIGINT and SIGQUIT ignored, as for a background job", {SIGINT, SIGQUIT}, "6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZavoLaunch launch;
    launch.ignored_signals = c.ignored;
    const std::string command = std::string("test -n $ && test -n # && ") +
                                "m=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status) && " +
                                "test $((0x$m & 2147483647)) -eq " + c.child_mask;
    std::string shown = command;
    shown.replace(shown.find('$'), 1, TodaysArchiveName());
    shown.replace(shown.find('#'), 1, "LIB010292.LOG");
    ExpectMoveWithCommand(command, launch,
                          "\nZAVO Move Shell successful on: \"" + shown + "\"...\n", 0);
  }
}

// Cron sets no COMSPEC: the archiver runs through /bin/sh and the library log goes into the
// archive instead of being stranded beside it.
TEST(MoveEndToEnd, WithoutComspecTheArchiverRunsThroughBinSh) {
  const std::vector<std::vector<std::string>> environments = {
      {"PATH=/usr/bin:/bin", "TZ=UTC"}, {"PATH=/usr/bin:/bin", "TZ=UTC", "COMSPEC="}};
  for (const std::vector<std::string>& environment : environments) {
    SCOPED_TRACE(::testing::PrintToString(environment));
    ScratchDir dir;
    dir.Write("CALLER", WholeLog());
    dir.Write("MOVE.CMD", MoveCommandFile("tar -cf $ #"));
    ZavoLaunch launch;
    launch.environment = &environment;
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"}, launch);
    const std::string command = "tar -cf " + TodaysArchiveName() + " LIB010292.LOG";
    EXPECT_EQ(result.output, ArchivedReport(command));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
    EXPECT_EQ(dir.Read("LIB010292.LOG"), Records(kOldPart));
    ASSERT_EQ(std::system(ExtractCommand(dir, TodaysArchiveName()).c_str()), 0);
    EXPECT_EQ(dir.Read("extracted"), Records(kOldPart));
  }
}

#endif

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
