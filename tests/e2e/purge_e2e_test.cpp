// /PURGE end to end: the age rule, DAYS OLD, the backward scan and its failures, on real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/age_rule_example.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

const std::string kTitle = "Purge old entries from the caller log...\n";

// The first list is taken by value, so the caller's list stays as it was and the copy is extended.
// The cases below use it to drop one line: kOldPart without its first line, then kKeptPart, gives
// 8 of the 9 example lines.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Callers pass as steps the lines the backward scan reads to find the last dated entry plus the
// lines the forward pass goes through, hence sums such as 1 + 9. The text already begins with
// kTitle, so a test that needs something between title and "Working." must cut the title off
// first.
std::string PurgeReport(int steps, int purged, int kept) {
  return kTitle + "Working." + ProgressBytes(steps) +
         " Done.\nLines purged from caller log: " + std::to_string(purged) +
         ". Lines kept: " + std::to_string(kept) + ".\n";
}

// The last of the nine example lines is dated, so the backward scan needs one step and the forward
// pass nine. Five lines go and four stay, and the temporary file must be gone once the run has
// succeeded.
TEST(PurgeEndToEnd, WorkedExampleOfTheAgeRule) {
  ScratchDir dir;
  dir.Write("CALLER", Records(AgeRuleExampleLines()));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "7"});
  EXPECT_EQ(result.output, Heading("CALLER") + PurgeReport(1 + 9, 5, 4) + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

TEST(PurgeEndToEnd, DaysOldValues) {
  const std::string log = Records(AgeRuleExampleLines());
  // One command line with everything it must produce. The heading and the exit line are left out
  // of expected_output, because the loop adds them to every case.
  struct Case {
    std::vector<std::string> arguments;
    std::string expected_output;
    std::string expected_log;
    int exit_code;
  };
  // The warning comes after the title and before "Working.", so the first case takes the title off
  // PurgeReport with substr and puts it back in front of the warning.
  const std::string warning =
      "Warning: no DAYS OLD specified on command line, defaulting to 7 days...\n";
  // Refused values expect the title and the error but no "Working.", and the log as it was. The
  // /MOVE case names a MOVE.CMD that the directory does not hold and still expects the DAYS OLD
  // error, so the value has to be checked before the command file is needed.
  const std::vector<Case> cases = {
      {{"CALLER", "/PURGE"},
       kTitle + warning + PurgeReport(10, 5, 4).substr(kTitle.size()),
       Records(kKeptPart),
       0},
      {{"CALLER", "/PURGE", "abc"}, kTitle + "Error: DAYS OLD value invalid.\n", log, 1},
      // $1F is 31 days: the first dated line (01-02-92) is already young, so only the
      // separator before it is old.
      {{"CALLER", "/PURGE", "$1F"},
       PurgeReport(10, 1, 8),
       Records(Join({kOldPart.begin() + 1, kOldPart.end()}, kKeptPart)),
       0},
      // 0: every dated line on or before the last entry is old.
      {{"CALLER", "/PURGE", "0"}, PurgeReport(10, 9, 0), "", 0},
      {{"CALLER", "/PURGE", "-0"}, PurgeReport(10, 9, 0), "", 0},
      // The largest value keeps every call; only the separator before the first is old.
      {{"CALLER", "/PURGE", "32767"},
       PurgeReport(10, 1, 8),
       Records(Join({kOldPart.begin() + 1, kOldPart.end()}, kKeptPart)),
       0},
      {{"CALLER", "/PURGE", "$7FFF"},
       PurgeReport(10, 1, 8),
       Records(Join({kOldPart.begin() + 1, kOldPart.end()}, kKeptPart)),
       0},
      // Outside 0..32767 the value is refused, never wrapped into one that empties the log.
      {{"CALLER", "/PURGE", "-3"}, kTitle + "Error: DAYS OLD value invalid.\n", log, 1},
      {{"CALLER", "/PURGE", "-5"}, kTitle + "Error: DAYS OLD value invalid.\n", log, 1},
      {{"CALLER", "/PURGE", "32768"}, kTitle + "Error: DAYS OLD value invalid.\n", log, 1},
      {{"CALLER", "/PURGE", "40000"}, kTitle + "Error: DAYS OLD value invalid.\n", log, 1},
      {{"CALLER", "/PURGE", "65536"}, kTitle + "Error: DAYS OLD value invalid.\n", log, 1},
      {{"CALLER", "/PURGE", "$FFFF"}, kTitle + "Error: DAYS OLD value invalid.\n", log, 1},
      {{"CALLER", "/PURGE", "$FFFFFFFF"}, kTitle + "Error: DAYS OLD value invalid.\n", log, 1},
      {{"CALLER", "/MOVE", "40000", "MOVE.CMD"},
       "Move old entries from the caller log into archive...\nError: DAYS OLD value invalid.\n",
       log,
       1},
  };
  // Each case gets a fresh directory, since a purge that succeeds would change the log the next
  // case starts from.
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", log);
    const ProcessResult result = RunZavo(dir.path(), c.arguments);
    EXPECT_EQ(result.output, Heading("CALLER") + c.expected_output + ExitLine(c.exit_code))
        << c.arguments.back();
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(dir.Read("CALLER"), c.expected_log) << c.arguments.back();
    // This holds for refused values too: a bad DAYS OLD must end the run without leaving a
    // temporary file behind.
    EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
  }
}

// An entry exactly 30 days older than the last one is still old, which is why 01-11-94 goes.
// Before 01-12-94 lie 11 days of November, 31 of December and 11 of January: 53 calls of two
// lines, so 106 lines are purged and 60 of the 166 are kept.
TEST(PurgeEndToEnd, LogSpanningMonthsWithThirtyDays) {
  // One call a day from 11-20-93 to 02-10-94 (83 days); the last entry is 02-10-94, so the
  // cutoff is 01-11-94 and the first kept line is the one dated 01-12-94.
  std::vector<std::string> lines;
  std::size_t first_kept = 0;
  // The lengths of November, December, January and February 1994, in the order the loop walks
  // them; index moves on together with month.
  const int month_days[] = {30, 31, 31, 28};
  int month = 11, day = 20, year = 93, index = 0;
  for (int n = 0; n < 83; ++n) {
    // Starting from a std::string makes the second + append a character; two plain chars would be
    // added as integers. It holds for 0 to 99, so 5 gives "05".
    const auto two_digits = [](int n) {
      return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
    };
    const std::string date = two_digits(month) + "-" + two_digits(day) + "-" + two_digits(year);
    // Taken before the push, so it is the index of the dated line itself and not of the "Minutes
    // Used" line that follows it.
    if (month == 1 && day == 12) first_kept = lines.size();
    lines.push_back(date + " (20:00) (1) CALLER NUMBER " + std::to_string(n));
    lines.push_back("      Minutes Used: 5");
    // The day is advanced first and then compared: after 11-30 it becomes 31, which is over 30, so
    // the next date is 12-01. After 12-31 the month wraps to 1 and the year becomes 94.
    if (++day > month_days[index]) {
      day = 1;
      index++;
      month = month == 12 ? 1 : month + 1;
      if (month == 1) year = 94;
    }
  }
  ScratchDir dir;
  dir.Write("CALLER", Records(lines));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "30"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  // The backward scan steps over the undated last line to the dated one before it.
  const int kept = static_cast<int>(lines.size() - first_kept);
  EXPECT_EQ(result.output, Heading("CALLER") +
                               PurgeReport(2 + static_cast<int>(lines.size()),
                                           static_cast<int>(first_kept), kept) +
                               ExitLine(0));
  EXPECT_EQ(dir.Read("CALLER"),
            Records({lines.begin() + static_cast<long>(first_kept), lines.end()}));
}

// Twelve separators after the nine example lines make 21. The backward scan reads the twelve and
// then the dated line, 13 steps. The separators follow the first kept line, so they are kept with
// it: 4 + 12 = 16.
TEST(PurgeEndToEnd, TrailingSeparatorsAreSteppedOver) {
  std::vector<std::string> lines = AgeRuleExampleLines();
  for (int n = 0; n < 12; ++n) lines.push_back(kSeparator);
  ScratchDir dir;
  dir.Write("CALLER", Records(lines));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "7"});
  EXPECT_EQ(result.output, Heading("CALLER") + PurgeReport(13 + 21, 5, 16) + ExitLine(0));
}

TEST(PurgeEndToEnd, ScanFailuresEndAtOnceAndLeaveTheLogAlone) {
  struct Case {
    std::vector<std::string> lines;
    int steps;
    std::string message;  // the DOS line and the note after it
  };
  const auto bad_date = [](int line, const std::string& text) {
    return "Bad date error, caller log dates not in proper format.\nNote: line " +
           std::to_string(line) +
           " of caller log \"CALLER\", the last one with a \"-\" in its first seven "
           "characters, has no date in its first eight: \"" +
           Record(text).substr(0, 62) + "\"";
  };
  const std::string no_dated_line =
      "Seek error (p2), problem accessing caller log. \nNote: no line of caller log \"CALLER\" "
      "has a \"-\" in its first seven characters, so it has no dated line.";
  const std::vector<Case> cases = {
      {{"NO DASH", "ANYWHERE", "IN", "THIS", "LOG"}, 6, no_dated_line},
      // Hyphens only in the text of lines: no line is dated, by either pass's test.
      {{"      Opened Door (X-WING)", "B", "C", "D", "      Downloaded (Zmodem) TW-2002.ZIP"},
       6,
       no_dated_line},
      // A line that begins with a bad date still fails, whatever lies after it.
      {{"01-02-92 (10:00) (1) A", "B", "C", "13-45-92 (10:00) (1) NOT A DATE", "D"},
       2,
       bad_date(4, "13-45-92 (10:00) (1) NOT A DATE")},
      {{"01-02-92 (10:00) (1) A", "B", "C", "D", "ab-cd"}, 1, bad_date(5, "ab-cd")},
      // The first "-" in column 7, the last column the test looks at.
      {{"01-02-92 (10:00) (1) A", "B", "C", "D", "ABCDEF-GH"}, 1, bad_date(5, "ABCDEF-GH")},
      // The log line's terminal controls are shown, not sent.
      {{"01-02-92 (10:00) (1) A", "B", "C", "D", "\x1b]0-\x07pwn\x1b[2J\x7f"},
       1,
       "Bad date error, caller log dates not in proper format.\nNote: line 5 of caller log "
       "\"CALLER\", the last one with a \"-\" in its first seven characters, has no date in its "
       "first eight: \"^[]0-^Gpwn^[[2J^?" +
           std::string(62 - 13, ' ') + "\""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string log = Records(c.lines);
    dir.Write("CALLER", log);
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "7"});
    EXPECT_EQ(result.output,
              Heading("CALLER") + kTitle + "Working." + ProgressBytes(c.steps) + c.message + "\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(dir.Read("CALLER"), log);
    // The empty temporary file stays for the next run's clean-up.
    EXPECT_EQ(dir.Read("ZAVOLOG.TMP"), "");
    const ProcessResult next = RunZavo(dir.path(), {"CALLER", "/FIX"});
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
  }
}

// The scan back for the last date takes the forward pass's dated lines only: a hyphen later in
// a detail line, a caller's name or a note is text, and the purge goes on as without that line.
TEST(PurgeEndToEnd, HyphensInTheTextOfLastLinesAreNoDate) {
  const std::vector<std::string> last_lines = {
      "      Downloaded (Zmodem) TW-2002.ZIP", "      Comment to sysop from JEAN-PAUL MARTIN",
      "      ZAVO: backup - OK",  // an /APPEND /NOINFO note
      "ABCDEFG-H",                // the first "-" in column 8
  };
  for (const std::string& last : last_lines) {
    std::vector<std::string> lines = AgeRuleExampleLines();
    lines.push_back(last);
    lines.push_back(kSeparator);
    ScratchDir dir;
    dir.Write("CALLER", Records(lines));
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "7"});
    EXPECT_EQ(result.output, Heading("CALLER") + PurgeReport(3 + 11, 5, 6) + ExitLine(0)) << last;
    EXPECT_EQ(result.exit_code, 0) << last;
    std::vector<std::string> kept = kKeptPart;
    kept.push_back(last);
    kept.push_back(kSeparator);
    EXPECT_EQ(dir.Read("CALLER"), Records(kept)) << last;
  }
}

// The last entry is 01-12-92, so with 7 days the cutoff is 01-05-92 and by date alone the 01-10
// lines would stay. They go because they hold "off" in some letter case. The final line holds
// "Off" too but is kept, since purging ends at the first line that is kept, here the one of 01-11.
TEST(PurgeEndToEnd, BadDatesAndOffInAnyCaseStayOld) {
  const std::vector<std::string> lines = {
      "13-45-92 (10:00) (1) NOT A DATE",                // dated by the test, bad date: old
      "01-10-92 (10:00) (1) SYSOP cutoff test",         // young, holds "off" in lower case
      "01-10-92 (10:05) (1) ANNA OfFuTT (2400) (G) X",  // young, mixed case
      "01-11-92 (10:00) (1) KEPT CALLER",
      "01-12-92 (12:00) (1) KEPT CALLER Off Normally",
  };
  ScratchDir dir;
  dir.Write("CALLER", Records(lines));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "7"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("CALLER"), Records({lines[3], lines[4]}));
  EXPECT_NE(result.output.find("Lines purged from caller log: 3. Lines kept: 2."),
            std::string::npos);
}

TEST(PurgeEndToEnd, OffGridLogIsRepairedFirst) {
  ScratchDir dir;
  std::string log = Records(AgeRuleExampleLines());
  // The insertion point is the end of the first record, so the 33 unpadded bytes land inside the
  // old part. The log grows from 576 to 609 bytes, no multiple of 64, which calls for the repair.
  // Once repaired, the line is purged with its old neighbours.
  log.insert(Record(kOldPart[0]).size(), "      Door line without padding\r\n");
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "7"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("Warning: log file appears out of sync (62 char per line).\n"
                               "Fix log to conform"),
            std::string::npos);
  EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
}

// Two-digit years 69..99 are of the 1900s and 00..68 of the 2000s: a log that crosses into 2000
// is purged by its real age, and 02-29-00 is a date.
TEST(PurgeEndToEnd, TwoDigitYearsAcrossTheCentury) {
  struct Case {
    std::vector<std::string> lines;
    int purged;
  };
  // With 7 days the cutoffs of the first three cases are 01-02-00, 02-24-00 and 12-18-26. Were
  // 02-29-00 taken for a bad date it would count as old, and two lines would go instead of one. In
  // the last case 68 means 2068 and 69 means 1969, so the first line is later than the last entry
  // and nothing is purged.
  const Case cases[] = {
      {{"12-20-99 (10:00) OLD", "12-31-99 (10:00) OLD", "01-05-00 (10:00) YOUNG",
        "01-09-00 (10:00) LAST"},
       2},
      {{"02-20-00 (10:00) OLD", "02-29-00 (10:00) YOUNG", "03-01-00 (10:00) YOUNG",
        "03-02-00 (10:00) LAST"},
       1},
      {{"12-20-99 (10:00) OLD", "12-01-26 (10:00) OLD", "12-20-26 (10:00) YOUNG",
        "12-25-26 (10:00) LAST"},
       2},
      {{"12-31-68 (10:00) OLD", "01-01-69 (10:00) LAST"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = c.lines;
    while (lines.size() < 5) lines.push_back("   Minutes used: 5");
    ScratchDir dir;
    dir.Write("CALLER", Records(lines));
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "7"});
    const int kept = static_cast<int>(lines.size()) - c.purged;
    EXPECT_EQ(result.output, Heading("CALLER") + PurgeReport(1 + 5, c.purged, kept) + ExitLine(0))
        << c.lines[0];
    // A purge removes one block from the start of the log, so the expected rest is simply all
    // lines after the first c.purged ones.
    EXPECT_EQ(dir.Read("CALLER"), Records({lines.begin() + c.purged, lines.end()})) << c.lines[0];
  }
}

// As a signed 16-bit number 40000 would show as -25536. All lines bear the date of the last entry,
// and with 0 days that date is itself the cutoff, so the whole log goes.
TEST(PurgeEndToEnd, CountsBeyondSixteenBits) {
  // 40 000 lines, all old with DAYS OLD 0: the count is not cut to 16 bits.
  std::string log;
  for (int n = 0; n < 40000; ++n) log += Record("01-01-92 (10:00) (1) CALLER");
  ScratchDir dir;
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "0"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("Lines purged from caller log: 40000. Lines kept: 0.\n"),
            std::string::npos);
  EXPECT_EQ(dir.Read("CALLER"), "");
}

}  // namespace
}  // namespace zavo::testing
