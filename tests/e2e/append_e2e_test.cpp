// /APPEND end to end, on real files, byte for byte, with the clock fixed at 15 June 1991 14:05
// (and once through the built binary on the real clock).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/utc_time.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

// The tests write a log of whole 64-byte records, run /APPEND on it, and compare the console text
// and the log left behind as exact strings. Most go through AppendAt1405, which runs the program
// in-process on a fixed clock and can be given a platform that fails at one chosen step. The
// others start the built binary through RunZavo, where the clock is real, so they pass /NOINFO or
// read the stamp back from the log. Expected output is put together from Heading, one of the
// strings below and ExitLine.
const std::string kAppendTitle = "Append entry-like text to the caller log...\n";
const std::string kAppended = kAppendTitle + "Working. Done.\n";
// A run without a message still prints the title, but the error stands where "Working." would, so
// this string holds everything between the heading and the exit line.
const std::string kNoMessage = kAppendTitle + "Error: no message specified on command line.\n";
// The stamp is 18 characters: 8 for the date, 2 for " (", 5 for the time and 3 for ")  ". With the
// 6 of "ZAVO: " after it, 62 - 24 = 38 columns remain for the message.
const std::string kStamp = "06-15-91 (14:05)  ";

// Puts the log name and the switch in front, so `words` begin at parameter 3, where /APPEND looks
// for its own switches and the message.
std::vector<std::string> AppendArguments(const std::vector<std::string>& words) {
  std::vector<std::string> arguments = {"CALLER", "/APPEND"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  return arguments;
}

// Runs /APPEND in-process on `log` with the fixed clock; the log afterwards goes to `*after`.
RunResult AppendAt1405(const std::string& log, const std::vector<std::string>& words,
                       std::string* after, TestPlatform&& platform = TestPlatform()) {
  ScratchDir dir;
  dir.Write("CALLER", log);
  // The clock is set on the caller's own object. Because `platform` is a reference, a derived
  // platform passed as a temporary keeps its overrides; taking it by value would slice them off
  // and the failure tests would run on a plain TestPlatform.
  platform.fixed_now = At(1991, 6, 15, 14, 5);
  const RunResult result = RunInDirectory(dir.path(), platform, AppendArguments(words));
  *after = dir.Read("CALLER");
  return result;
}

// Offsets are zero-based and columns one-based, so column 19 is offset 18. The pieces add up to
// the record: 18 of stamp, 6 of "ZAVO: ", 11 of message and 27 blanks make 62, and CR LF brings it
// to 64 bytes.
TEST(AppendEndToEnd, StampedEntryColumnByColumn) {
  const std::string log = NumberedLog(5);
  std::string after;
  const RunResult result = AppendAt1405(log, {"Backup done"}, &after);
  EXPECT_EQ(result.output, Heading("CALLER") + kAppended + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  // This has to be an ASSERT: the substr calls below start at log.size() and beyond, and
  // std::string::substr throws when the start lies past the end. It also shows that exactly one
  // record was added.
  ASSERT_EQ(after.size(), log.size() + 64);
  EXPECT_EQ(after.substr(0, log.size()), log);
  const std::string entry = after.substr(log.size());
  EXPECT_EQ(entry.substr(0, 8), "06-15-91");              // columns 1-8
  EXPECT_EQ(entry.substr(8, 2), " (");                    // 9-10
  EXPECT_EQ(entry.substr(10, 5), "14:05");                // 11-15
  EXPECT_EQ(entry.substr(15, 3), ")  ");                  // 16-18
  EXPECT_EQ(entry.substr(18, 6), "ZAVO: ");               // 19-24
  EXPECT_EQ(entry.substr(24, 11), "Backup done");         // 25-35
  EXPECT_EQ(entry.substr(35, 27), std::string(27, ' '));  // 36-62
  EXPECT_EQ(entry.substr(62), "\r\n");
}

// Under /NOINFO six blanks replace the 18-character stamp, so the message starts at column 13
// instead of 25 and has 50 columns instead of 38. Here 6 + 6 + 11 + 39 = 62.
TEST(AppendEndToEnd, UnstampedEntryColumnByColumn) {
  const std::string log = NumberedLog(5);
  std::string after;
  const RunResult result = AppendAt1405(log, {"/NOINFO", "Backup done"}, &after);
  EXPECT_EQ(result.output, Heading("CALLER") + kAppended + ExitLine(0));
  ASSERT_EQ(after.size(), log.size() + 64);
  const std::string entry = after.substr(log.size());
  EXPECT_EQ(entry.substr(0, 6), std::string(6, ' '));     // columns 1-6
  EXPECT_EQ(entry.substr(6, 6), "ZAVO: ");                // 7-12
  EXPECT_EQ(entry.substr(12, 11), "Backup done");         // 13-23
  EXPECT_EQ(entry.substr(23, 39), std::string(39, ' '));  // 24-62
  EXPECT_EQ(entry.substr(62), "\r\n");
}

struct AppendCase {
  const char* name;
  std::vector<std::string> words;  // parameters 3 and later
  // Written without padding or line ends; Records turns them into full records for the comparison.
  // A case with /MARKER lists two lines, since the separator is a record of its own.
  std::vector<std::string> lines;  // the lines appended to the log
};

// Each case appended at 14:05 to a log of 5 lines: reported, exit code 0, the lines added.
void ExpectEachAppended(const std::vector<AppendCase>& cases) {
  const std::string log = NumberedLog(5);
  for (const AppendCase& c : cases) {
    // The EXPECT checks let the loop go on after a failure, so the trace is what ties a failed
    // comparison to its case.
    SCOPED_TRACE(c.name);
    std::string after;
    const RunResult result = AppendAt1405(log, c.words, &after);
    EXPECT_EQ(result.output, Heading("CALLER") + kAppended + ExitLine(0));
    EXPECT_EQ(result.exit_code, 0);
    // Comparing the whole file, not just its tail, also catches a changed old record or an extra
    // one at the end.
    EXPECT_EQ(after, log + Records(c.lines));
  }
}

// The cases together pin down how the message is built. Words are joined by one blank, and a word
// containing /MARKER or /NOINFO in any letter case is taken out whole, wherever it stands. Blanks
// at the ends go while inner ones stay, and quotes are dropped only when the text both begins and
// ends with one. A lone quote is first and last character at once, so it leaves an empty message,
// which is still appended.
TEST(AppendEndToEnd, EntriesFromTheParameters) {
  // 62 different characters, so a cut in the wrong place shows. After the stamp and "ZAVO: " 38
  // fit and 24 are lost; after six blanks and "ZAVO: " 50 fit and 12 are lost.
  const std::string long_message = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::vector<AppendCase> cases = {
      {"one parameter from the shell", {"Backup done"}, {kStamp + "ZAVO: Backup done"}},
      {"words as separate parameters", {"Backup", "done"}, {kStamp + "ZAVO: Backup done"}},
      {"quotes that reached the program", {"\"Backup", "done\""}, {kStamp + "ZAVO: Backup done"}},
      {"quotes in one parameter", {"\"Backup done\""}, {kStamp + "ZAVO: Backup done"}},
      {"no quotes keeps every character", {"Hello world"}, {kStamp + "ZAVO: Hello world"}},
      {"a quote at one end only stays", {"\"Hello world"}, {kStamp + "ZAVO: \"Hello world"}},
      {"blanks around the message are trimmed",
       {"  Backup done  "},
       {kStamp + "ZAVO: Backup done"}},
      {"blanks inside a parameter stay", {"Backup   done"}, {kStamp + "ZAVO: Backup   done"}},
      {"a single character", {"x"}, {kStamp + "ZAVO: x"}},
      {"a pair of quotes leaves an empty message", {"\"\""}, {kStamp + "ZAVO: "}},
      {"a lone quote leaves an empty message", {"\""}, {kStamp + "ZAVO: "}},
      {"marker after the message",
       {"Backup done", "/MARKER"},
       {kStamp + "ZAVO: Backup done", kSeparator}},
      {"marker before the message",
       {"/MARKER", "Backup done"},
       {kStamp + "ZAVO: Backup done", kSeparator}},
      {"switches inside the message, lower case",
       {"Backup", "/noinfo", "done", "/marker"},
       {"      ZAVO: Backup done", kSeparator}},
      {"a word holding a switch is the switch",
       {"Backup", "x/MarKeRy", "done", "-/NoInfo-"},
       {"      ZAVO: Backup done", kSeparator}},
      {"a stamped message is cut at column 62",
       {long_message},
       {kStamp + "ZAVO: " + long_message.substr(0, 38)}},
      {"an unstamped message is cut at column 62",
       {"/NOINFO", long_message},
       {"      ZAVO: " + long_message.substr(0, 50)}},
      {"words longer than a short text",
       {std::string(200, 'a'), std::string(200, 'b')},
       {kStamp + "ZAVO: " + std::string(38, 'a')}},
  };
  ExpectEachAppended(cases);
}

// Bytes below 32 could never reach a DOS program's parameters: each separates words as a blank
// does, so the entry stays one record and no Ctrl-Z or line end lands inside the log.
TEST(AppendEndToEnd, ControlBytesInTheMessageSeparateWords) {
  // Each control byte becomes one blank and runs are not merged, which is why CR LF gives two
  // blanks between the words. In the first case the literal is split after \x1A because a hex
  // escape takes every hex digit that follows, and the "e" of "end" is one.
  const std::vector<AppendCase> cases = {
      {"a Ctrl-Z between two words",
       {"note\x1A"
        "end"},
       {kStamp + "ZAVO: note end"}},
      {"a line feed", {"note\nend"}, {kStamp + "ZAVO: note end"}},
      {"a carriage return and line feed", {"note\r\nend"}, {kStamp + "ZAVO: note  end"}},
      {"a tab", {"note\tend"}, {kStamp + "ZAVO: note end"}},
      {"code 1 and code 31", {"\x01note\x1F"}, {kStamp + "ZAVO: note"}},
      {"control bytes at both ends are trimmed like blanks",
       {"\x1A\r\n", "note", "\x1A"},
       {kStamp + "ZAVO: note"}},
      {"DEL and bytes above 127 stay", {"n\x7Fo\x84te"}, {kStamp + "ZAVO: n\x7Fo\x84te"}},
  };
  ExpectEachAppended(cases);
}

// Once the control bytes count as blanks, trimming leaves nothing, so the run ends like one
// without message words: the error, exit code 1 and an unchanged log. A pair of quotes, by
// contrast, does count as a message.
TEST(AppendEndToEnd, OnlyControlBytesAreNoMessage) {
  const std::string log = NumberedLog(5);
  std::string after;
  const RunResult result = AppendAt1405(log, {"\x1A", "\r\n\t"}, &after);
  EXPECT_EQ(result.output, Heading("CALLER") + kNoMessage + ExitLine(1));
  EXPECT_EQ(after, log);
}

// The binary with a Ctrl-Z in the message: the log it leaves is one every later run accepts.
TEST(AppendEndToEnd, BinaryLeavesALogThatLaterRunsAccept) {
  ScratchDir dir;
  const std::string log = NumberedLog(5);
  dir.Write("CALLER", log);
  // /NOINFO keeps the entry independent of the real clock, so the log can be compared with a fixed
  // record.
  const ProcessResult appended = RunZavo(dir.path(), {"CALLER", "/APPEND", "/NOINFO",
                                                      "note\x1A"
                                                      "end"});
  EXPECT_EQ(appended.exit_code, 0) << appended.output;
  EXPECT_EQ(dir.Read("CALLER"), log + Record("      ZAVO: note end"));
  const ProcessResult fixed = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(fixed.exit_code, 0) << fixed.output;
  // The same bytes after /FIX show that the appended record already had the form the repair wants;
  // a raw Ctrl-Z or a wrong length would have changed the log here.
  EXPECT_EQ(dir.Read("CALLER"), log + Record("      ZAVO: note end"));
}

TEST(AppendEndToEnd, WithoutMessageWordsNothingIsAppended) {
  // These reach "no message" in different ways: no words, only switches, only blanks, and an empty
  // parameter beside a switch. A separator is not written on its own either, although /MARKER was
  // given.
  const std::vector<std::vector<std::string>> word_lists = {
      {}, {"/MARKER"}, {"/marker", "/noinfo"}, {"  "}, {"/NOINFO", ""}};
  const std::string log = NumberedLog(5);
  for (const std::vector<std::string>& words : word_lists) {
    SCOPED_TRACE(::testing::PrintToString(words));
    std::string after;
    const RunResult result = AppendAt1405(log, words, &after);
    EXPECT_EQ(result.output, Heading("CALLER") + kNoMessage + ExitLine(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(after, log);
  }
}

// Six records and one Ctrl-Z are 385 bytes, one past a multiple of 64, so the check warns and the
// repair runs before /APPEND starts. That is why the output holds two titles and two "Working."
// lines. The repair drops the mark, and the entry then follows record 6 directly.
TEST(AppendEndToEnd, EndOfFileMarkIsRepairedAwayAndTheEntryFollowsTheLastLine) {
  const std::string log = NumberedLog(6);
  std::string after;
  const RunResult result = AppendAt1405(log + "\x1A", {"Backup done", "/MARKER"}, &after);
  EXPECT_EQ(result.output,
            Heading("CALLER") + "Warning: log file appears out of sync (62 char per line).\n" +
                "Fix log to conform to the PCBoard standard log of 62 char per line...\n" +
                "Working." + ProgressBytes(6) + " Done.\n" + kAppended + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(after, log + Records({kStamp + "ZAVO: Backup done", kSeparator}));
}

// 384 bytes plus 64 marks are 448, a multiple of 64, so no warning or repair comes first and
// /APPEND itself has to cut the marks. The new record takes their place and the file ends at 448
// bytes again, so only the comparison of contents can tell the two apart.
TEST(AppendEndToEnd, TrailingRunOfEndOfFileMarksIsCutOnTheGrid) {
  const std::string log = NumberedLog(6);
  std::string after;
  const RunResult result = AppendAt1405(log + std::string(64, '\x1A'), {"Backup done"}, &after);
  EXPECT_EQ(result.output, Heading("CALLER") + kAppended + ExitLine(0));
  EXPECT_EQ(after, log + Record(kStamp + "ZAVO: Backup done"));
}

// 192 Ctrl-Z bytes keep the log on the 64-byte grid, so no repair runs first: the whole run is
// the end-of-file mark, and the log that /APPEND leaves is accepted by the next run.
TEST(AppendEndToEnd, TrailingRunLongerThanTheBytesLookedAtIsCutWhole) {
  ScratchDir dir;
  const std::string log = NumberedLog(5);
  dir.Write("CALLER", log + std::string(192, '\x1A'));
  const ProcessResult appended = RunZavo(dir.path(), {"CALLER", "/APPEND", "/NOINFO", "x"});
  EXPECT_EQ(appended.output, Heading("CALLER") + kAppended + ExitLine(0));
  // The file shrinks from 320 + 192 = 512 bytes to 320 + 64 = 384. Any mark left over would stand
  // between the old log and the entry and fail this comparison.
  EXPECT_EQ(dir.Read("CALLER"), log + Record("      ZAVO: x"));
  const ProcessResult fixed = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(fixed.exit_code, 0) << fixed.output;
}

TEST(AppendEndToEnd, TextAfterAnEndOfFileMarkIsRefused) {
  // Five records, the mark and 63 characters make 384 bytes, on the grid, so the repair does not
  // run and /APPEND meets the mark itself. The records fill bytes 0 to 319, which puts the mark at
  // byte 320, the number in the message.
  const std::string log = NumberedLog(5) + "\x1A" + std::string(63, 'x');  // on the grid
  std::string after;
  const RunResult result = AppendAt1405(log, {"Backup done", "/MARKER"}, &after);
  EXPECT_EQ(result.output, Heading("CALLER") + kAppendTitle + "Working.\n" +
                               "Error: caller log \"CALLER\" holds text after an end-of-file "
                               "mark (Ctrl-Z) at byte 320. Nothing done.\n" +
                               ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(after, log);
}

// A platform on which the caller log cannot be opened for writing.
class NoAppendPlatform : public TestPlatform {
 public:
  // Only opening for append fails. Other modes go on to the real files, so the checks before the
  // append still work and the run gets as far as the step under test.
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    if (mode == dos::OpenMode::kAppend) return dos::Status::Error(EACCES);
    return TestPlatform::Open(path, mode, file);
  }
};

TEST(AppendEndToEnd, LogThatCannotBeOpenedForAppendIsReported) {
  const std::string log = NumberedLog(5);
  std::string after;
  const RunResult result = AppendAt1405(log, {"Backup done"}, &after, NoAppendPlatform());
  // The error continues the open "Working." line, and a note with the system's reason follows on
  // its own line; EACCES set by the platform above appears there as "Permission denied".
  EXPECT_EQ(result.output, Heading("CALLER") + kAppendTitle +
                               "Working.Error: could not open caller log \"CALLER\" for append.\n" +
                               "Note: caller log \"CALLER\" could not be opened for append: "
                               "Permission denied.\n" +
                               ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(after, log);
}

// A platform whose flush to the disk fails.
class FailingSyncPlatform : public TestPlatform {
 public:
  // The file argument is ignored, so every flush fails, whichever file it is for.
  dos::Status Sync(dos::FileId) override { return dos::Status::Error(EIO); }
};

// The failed flush is fatal: the runtime error line takes the place of the usual exit line, and
// its number, 101, is also the exit code. Neither the entry nor the separator may remain, so the
// log must equal the original byte for byte.
TEST(AppendEndToEnd, FailedFlushLeavesNoHalfEntry) {
  const std::string log = NumberedLog(5);
  std::string after;
  const RunResult result =
      AppendAt1405(log, {"Backup done", "/MARKER"}, &after, FailingSyncPlatform());
  EXPECT_EQ(result.output, Heading("CALLER") + kAppendTitle + "Working.\n" +
                               "Runtime error 101 at flush CALLER.\n");
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(after, log);
}

// "mm-dd-yy (hh:mm)  " of a moment in UTC, the binary's time zone in tests.
std::string UtcStamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const std::tm parts = UtcParts(seconds);
  char stamp[32];
  // The format yields 18 characters, the width of kStamp, and fits the buffer with its terminating
  // null.
  std::strftime(stamp, sizeof(stamp), "%m-%d-%y (%H:%M)  ", &parts);
  return stamp;
}

// The minute can turn while the binary runs: started at 14:05:59, it may stamp 14:06. The stamp is
// therefore taken before and after the run and either is accepted, which holds as long as the run
// takes less than a minute.
TEST(AppendEndToEnd, BinaryStampsTheEntryWithTheCurrentDateAndTime) {
  ScratchDir dir;
  const std::string log = NumberedLog(5);
  dir.Write("CALLER", log);
  const std::string before = UtcStamp(std::chrono::system_clock::now());
  const ProcessResult result = RunZavo(dir.path(), {"caller", "/append", "Backup done"});
  const std::string after_run = UtcStamp(std::chrono::system_clock::now());
  EXPECT_EQ(result.output, Heading("CALLER") + kAppended + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  const std::string after = dir.Read("CALLER");
  ASSERT_EQ(after.size(), log.size() + 64);
  const std::string stamp = after.substr(log.size(), 18);
  EXPECT_TRUE(stamp == before || stamp == after_run) << stamp;
  // The stamp was checked above, so the one found in the log is reused here to compare all the
  // other bytes exactly.
  EXPECT_EQ(after, log + Record(stamp + "ZAVO: Backup done"));
}

}  // namespace
}  // namespace zavo::testing
