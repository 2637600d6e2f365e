// /SPLIT end to end, through the built binary on real files, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

const std::string kSplitTitle = "Split log into two semi-equal files...\n";

std::string SplitOutput(int lines) {
  return kSplitTitle + "Working." + ProgressBytes(lines) + " Done.\n";
}

// The lines as they stand in a file, each followed by CR LF.
std::string Joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string bytes;
  for (std::size_t i = from; i < to; ++i) bytes += lines[i] + "\r\n";
  return bytes;
}

// `count` lines "LINE n" filled to 62 characters, as NumberedLog writes them.
std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) {
    std::string line = "LINE " + std::to_string(n);
    line.resize(62, ' ');
    lines.push_back(line);
  }
  return lines;
}

TEST(SplitEndToEnd, ThousandLinesAreCutAtTheFirstSeparatorAfterTheMiddle) {
  ScratchDir dir;
  const std::string log = NumberedLog(1000, {500, 620});
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
  EXPECT_EQ(result.output, Heading("CALLER") + SplitOutput(1000) + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("CALLER.1"), log.substr(0, 619 * 64));  // lines 1-619
  EXPECT_EQ(dir.Read("CALLER.2"), log.substr(619 * 64));     // lines 620-1000
  EXPECT_EQ(dir.Read("CALLER"), log);
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

struct CutCase {
  const char* name;
  std::vector<std::string> lines;  // the log's lines; the log is on the 64-byte grid
  std::size_t cut;                 // 1-based number of the first line of the second file; 0: none
};

std::vector<std::string> WithLine(std::vector<std::string> lines, int number, std::string text) {
  lines[number - 1] = std::move(text);
  return lines;
}

TEST(SplitEndToEnd, CutsAtTheFirstLineAfterTheMiddleWithSixtyTwoAsterisksInARow) {
  const std::string stars(62, '*');
  const std::vector<std::string> ten = NumberedLines(10);  // the middle is line 5
  const std::vector<CutCase> cases = {
      {"no separator", ten, 0},
      {"a separator at the middle is not taken", WithLine(ten, 5, stars), 0},
      {"a separator before the middle is not taken", WithLine(ten, 2, stars), 0},
      {"a separator right after the middle", WithLine(ten, 6, stars), 6},
      {"the first separator after the middle",
       WithLine(WithLine(WithLine(ten, 3, stars), 7, stars), 9, stars), 7},
      {"a separator as the last line", WithLine(ten, 10, stars), 10},
      {"61 asterisks are no separator", WithLine(ten, 8, std::string(61, '*') + " "), 0},
      {"62 asterisks broken by a blank",
       WithLine(ten, 8, std::string(31, '*') + " " + std::string(30, '*')), 0},
      // 68 bytes and 60 bytes: the two lines together keep the log on the grid.
      {"62 asterisks inside other text",
       WithLine(WithLine(ten, 8, "<<" + stars + ">>"), 9, std::string(58, 'x')), 8},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string log = Joined(c.lines, 0, c.lines.size());
    ASSERT_EQ(log.size() % 64, 0u);
    dir.Write("CALLER", log);
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
    EXPECT_EQ(result.output, Heading("CALLER") + SplitOutput(10) + ExitLine(0));
    EXPECT_EQ(result.exit_code, 0);
    const std::size_t first_end = c.cut == 0 ? c.lines.size() : c.cut - 1;
    EXPECT_EQ(dir.Read("CALLER.1"), Joined(c.lines, 0, first_end));
    EXPECT_EQ(dir.Read("CALLER.2"), Joined(c.lines, first_end, c.lines.size()));
    EXPECT_EQ(dir.Read("CALLER"), log);
  }
}

TEST(SplitEndToEnd, LinesAreCopiedAsReadNotFitted) {
  ScratchDir dir;
  // 302 + 8 + 10 + 192 bytes: eight lines by size, six lines read.
  const std::string log =
      std::string(300, 'A') + "\r\n" + "LF LINE\n" + "BBBBBBBB\r\n" + NumberedLog(3);
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
  EXPECT_EQ(result.output, Heading("CALLER") + SplitOutput(6) + ExitLine(0));
  EXPECT_EQ(dir.Read("CALLER.1"),
            std::string(255, 'A') + "\r\n" + "LF LINE\r\n" + "BBBBBBBB\r\n" + NumberedLog(3));
  EXPECT_EQ(dir.Read("CALLER.2"), "");
  EXPECT_EQ(dir.Read("CALLER"), log);
}

TEST(SplitEndToEnd, ExistingSplitFilesAreReplaced) {
  ScratchDir dir;
  const std::string log = NumberedLog(10, {7});
  dir.Write("CALLER", log);
  dir.Write("CALLER.1", NumberedLog(40));
  dir.Write("precious", "keep me");
  if (!MakeSymbolicLink(dir / "precious", dir / "CALLER.2")) GTEST_SKIP() << kNoSymbolicLinks;
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
  EXPECT_EQ(result.output, Heading("CALLER") + SplitOutput(10) + ExitLine(0));
  EXPECT_EQ(dir.Read("CALLER.1"), log.substr(0, 6 * 64));
  EXPECT_EQ(dir.Read("CALLER.2"), log.substr(6 * 64));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "CALLER.2"));
  EXPECT_EQ(dir.Read("precious"), "keep me");
}

struct NameCase {
  const char* log_file;  // as it lies on the disk
  const char* argument;  // as typed
  const char* shown;     // as the heading shows it
  const char* first;     // the split files as they lie on the disk
  const char* second;
};

TEST(SplitEndToEnd, SplitFilesTakeTheLogsNameWithExtensionsOneAndTwo) {
  const std::vector<NameCase> cases = {
      {"caller.log", "caller.log", "CALLER.LOG", "CALLER.1", "CALLER.2"},
      {"pcb.v15/caller", "pcb.v15\\caller", "PCB.V15\\CALLER", "pcb.v15/CALLER.1",
       "pcb.v15/CALLER.2"},
      {"pcb.v15/caller", "pcb.v15/caller", "PCB.V15/CALLER", "pcb.v15/CALLER.1",
       "pcb.v15/CALLER.2"},
  };
  const std::string log = NumberedLog(10, {8});
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDir dir;
    dir.Write(c.log_file, log);
    const ProcessResult result = RunZavo(dir.path(), {c.argument, "/SPLIT"});
    EXPECT_EQ(result.output, Heading(c.shown) + SplitOutput(10) + ExitLine(0));
    EXPECT_EQ(dir.Read(c.first), log.substr(0, 7 * 64));
    EXPECT_EQ(dir.Read(c.second), log.substr(7 * 64));
    EXPECT_EQ(dir.Read(c.log_file), log);
  }
}

TEST(SplitEndToEnd, SplitFileThatIsTheLogItselfIsRefusedBeforeAnythingIsCreated) {
  struct RefusalCase {
    const char* name;
    const char* log_file;
    const char* argument;
    const char* shown;
    const char* link;  // another name of the log: a symbolic link, or a hard link
    bool hard_link;
    const char* clash;  // the split file named in the error
  };
  const std::vector<RefusalCase> cases = {
      {"the log's own extension 1, in other letter case", "caller.1", "caller.1", "CALLER.1",
       nullptr, false, "CALLER.1"},
      {"the log's own extension 2", "CALLER.2", "CALLER.2", "CALLER.2", nullptr, false, "CALLER.2"},
      {"a symbolic link to the log", "CALLER", "CALLER", "CALLER", "CALLER.1", false, "CALLER.1"},
      {"a hard link to the log", "CALLER", "CALLER", "CALLER", "caller.2", true, "CALLER.2"},
  };
  const std::string log = NumberedLog(10, {8});
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write(c.log_file, log);
    if (c.link != nullptr && c.hard_link) {
      std::filesystem::create_hard_link(dir / c.log_file, dir / c.link);
    } else if (c.link != nullptr && !MakeSymbolicLink(c.log_file, dir / c.link)) {
      std::cout << "case skipped: " << kNoSymbolicLinks << '\n';
      continue;
    }
    const std::vector<std::string> before = {"CALLER", "CALLER.1", "CALLER.2", "caller.1",
                                             "caller.2"};
    std::vector<bool> existed;
    for (const std::string& name : before) existed.push_back(dir.Exists(name));
    const ProcessResult result = RunZavo(dir.path(), {c.argument, "/SPLIT"});
    EXPECT_EQ(result.output, Heading(c.shown) + kSplitTitle + "Error: split file \"" + c.clash +
                                 "\" would overwrite the caller log. Nothing done.\n" +
                                 ExitLine(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(dir.Read(c.log_file), log);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(dir.Exists(before[i]), existed[i]) << before[i];
    }
  }
}

TEST(SplitEndToEnd, OutOfStepLogIsRepairedAndHalvedByItsRepairedLineCount) {
  ScratchDir dir;
  // Lines 1-10 are records (a separator at 8), lines 11-20 short ones (a separator at 14):
  // 749 bytes, 11 lines by the first check; 20 lines after the repair, so the middle is 10.
  std::vector<std::string> raw = NumberedLines(10);
  raw[7] = kSeparator;
  for (int n = 11; n <= 20; ++n) {
    std::string short_line = "S";
    short_line += std::to_string(n);
    raw.push_back(n == 14 ? kSeparator : short_line);
  }
  dir.Write("CALLER", Joined(raw, 0, raw.size()));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
  EXPECT_EQ(result.output,
            Heading("CALLER") + "Warning: log file appears out of sync (62 char per line).\n" +
                "Fix log to conform to the PCBoard standard log of 62 char per line...\n" +
                "Working." + ProgressBytes(20) + " Done.\n" + SplitOutput(20) + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  const std::string repaired = Records(raw);
  EXPECT_EQ(dir.Read("CALLER"), repaired);
  EXPECT_EQ(dir.Read("CALLER.1"), repaired.substr(0, 13 * 64));
  EXPECT_EQ(dir.Read("CALLER.2"), repaired.substr(13 * 64));
}

TEST(SplitEndToEnd, TrailingRunOfEndOfFileMarksIsNotCopied) {
  ScratchDir dir;
  const std::string log = NumberedLog(6, {5}) + std::string(64, '\x1A');  // 7 lines by size
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
  EXPECT_EQ(result.output, Heading("CALLER") + SplitOutput(6) + ExitLine(0));
  EXPECT_EQ(dir.Read("CALLER.1"), log.substr(0, 4 * 64));
  EXPECT_EQ(dir.Read("CALLER.2"), log.substr(4 * 64, 2 * 64));
  EXPECT_EQ(dir.Read("CALLER"), log);
}

// The refusal comes when the pass stops at the Ctrl-Z, before any split file takes its name:
// older split files stay as they were, and without them none is left behind. The Ctrl-Z is
// found wherever it stands, also far into a log bigger than one read; the progress line shows
// the lines read up to it.
TEST(SplitEndToEnd, TextAfterAnEndOfFileMarkChangesNoFile) {
  struct Case {
    const char* name;
    std::string log;
    std::int64_t mark;
    bool older_split_files;
  };
  // `log` with a Ctrl-Z in place of its byte at `offset`.
  const auto with_mark_at = [](std::string log, std::size_t offset) {
    log[offset] = '\x1A';
    return log;
  };
  const std::vector<Case> cases = {
      {"after the last line, older split files present",
       NumberedLog(30, {20}) + "\x1A" + std::string(63, 'x'), 1920, true},
      {"after the last line, no split files", NumberedLog(30, {20}) + "\x1A" + std::string(63, 'x'),
       1920, false},
      {"inside a line", with_mark_at(NumberedLog(10, {8}), 100), 100, true},
      {"text after a long run of marks", NumberedLog(5) + std::string(191, '\x1A') + "x", 320,
       true},
      {"beyond the first read of a big log", with_mark_at(NumberedLog(5000, {2600}), 300000),
       300000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("CALLER", c.log);
    if (c.older_split_files) {
      dir.Write("CALLER.1", "an older first half");
      dir.Write("CALLER.2", "an older second half");
    }
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
    const int lines_before_mark = static_cast<int>((c.mark + 63) / 64);
    EXPECT_EQ(result.output, Heading("CALLER") + kSplitTitle + "Working." +
                                 ProgressBytes(lines_before_mark) +
                                 "\nError: caller log \"CALLER\" holds text after an end-of-file "
                                 "mark (Ctrl-Z) at byte " +
                                 std::to_string(c.mark) + ". Nothing done.\n" + ExitLine(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(dir.Read("CALLER"), c.log);
    if (c.older_split_files) {
      EXPECT_EQ(dir.Read("CALLER.1"), "an older first half");
      EXPECT_EQ(dir.Read("CALLER.2"), "an older second half");
    } else {
      EXPECT_FALSE(dir.Exists("CALLER.1"));
      EXPECT_FALSE(dir.Exists("CALLER.2"));
    }
    const std::vector<std::string> left =
        c.older_split_files ? std::vector<std::string>{"CALLER", "CALLER.1", "CALLER.2"}
                            : std::vector<std::string>{"CALLER"};
    EXPECT_EQ(NamesIn(dir.path()), left);
  }
}

TEST(SplitEndToEnd, SplitFileThatCannotBeCreatedIsReported) {
  // A directory or a read-only file holds the name: the first file is checked when the log is
  // opened, the second right after; a failing second file takes the first one, which the run
  // made, with it. A read-only file stays as it was.
  struct Case {
    const char* blocked;
    bool read_only_file;  // else a directory
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"CALLER.1", false, "Is a directory"},
      {"CALLER.2", false, "Is a directory"},
      {"CALLER.1", true, "File exists"},
      {"CALLER.2", true, "File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.blocked) + ": " + c.reason);
    ScratchDir dir;
    const std::string log = NumberedLog(10, {8});
    dir.Write("CALLER", log);
    if (c.read_only_file) {
      dir.Write(c.blocked, "an older half");
      std::filesystem::permissions(dir / c.blocked, std::filesystem::perms::owner_read);
    } else {
      std::filesystem::create_directory(dir / c.blocked);
    }
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
    EXPECT_EQ(result.output, Heading("CALLER") + kSplitTitle +
                                 "Error: could not create temporary caller log \"" + c.blocked +
                                 "\".\nNote: \"" + c.blocked + "\" could not be created in \"" +
                                 dir.path().string() + "\": " + c.reason + ".\n" + ExitLine(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"CALLER", c.blocked}));
    if (c.read_only_file) {
      EXPECT_EQ(dir.Read(c.blocked), "an older half");
    }
    EXPECT_EQ(dir.Read("CALLER"), log);
  }
}

TEST(SplitEndToEnd, HalvesAreWrittenUnderNamesOfTheirOwnThatNoOtherFileHas) {
  // Files that hold the names the halves would first be written under are not touched: the
  // halves take the next free names, and only the split files are left.
  ScratchDir dir;
  const std::string log = NumberedLog(10, {7});
  dir.Write("CALLER", log);
  dir.Write("ZAVO0000.SP1", "another program's file");
  dir.Write("ZAVO0000.SP2", "another program's file");
  dir.Write("ZAVO0001.SP2", "another program's file");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/SPLIT"});
  EXPECT_EQ(result.output, Heading("CALLER") + SplitOutput(10) + ExitLine(0));
  EXPECT_EQ(dir.Read("CALLER.1"), log.substr(0, 6 * 64));
  EXPECT_EQ(dir.Read("CALLER.2"), log.substr(6 * 64));
  EXPECT_EQ(NamesIn(dir.path()),
            (std::vector<std::string>{"CALLER", "CALLER.1", "CALLER.2", "ZAVO0000.SP1",
                                      "ZAVO0000.SP2", "ZAVO0001.SP2"}));
  for (const char* name : {"ZAVO0000.SP1", "ZAVO0000.SP2", "ZAVO0001.SP2"}) {
    EXPECT_EQ(dir.Read(name), "another program's file") << name;
  }
}

}  // namespace
}  // namespace zavo::testing
