// /FIX and the automatic repair end to end, on real files, byte for byte.
#include <gtest/gtest.h>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

// Runs the built program with /FIX on logs in a scratch directory and compares its printed output,
// its exit code and the bytes left on disk. Expected output is put together in the order a run
// prints it: heading, out-of-sync warning if the log is off the 64-byte grid, one block per pass,
// exit line. An off-grid log is repaired automatically before the requested /FIX, so such runs
// show two passes. The refusal and failure cases also check that the log keeps its old bytes.
const std::string kFixTitle =
    "Fix log to conform to the PCBoard standard log of 62 char per line...\n";
const std::string kOutOfSync = "Warning: log file appears out of sync (62 char per line).\n";

// Text of one complete pass. `lines` counts the log lines read, including a last one without a
// line end.
std::string FixOutput(int lines) {
  return kFixTitle + "Working." + ProgressBytes(lines) + " Done.\n";
}

TEST(FixEndToEnd, LogOnTheGridIsRewrittenUnchanged) {
  ScratchDir dir;
  const std::string log = NumberedLog(150, {3, 77});
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.output, Heading("CALLER") + FixOutput(150) + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("CALLER"), log);
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

TEST(FixEndToEnd, ProgressShowsTenDotsAfterAHundredLines) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(100));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  // The text on both sides pins the count: with nine or eleven dots the search would find nothing.
  EXPECT_NE(result.output.find("Working." + std::string(10, '.') + " Done.\n"), std::string::npos);
}

TEST(FixEndToEnd, OffGridLinesAreFittedAndTheFixRunsTwice) {
  ScratchDir dir;
  const std::string long300(300, 'L');
  // Three whole records come first, so the log leaves the grid only after byte 192. The total is
  // 661 bytes, 21 past a multiple of 64.
  std::string log = Records({"FIRST", "SECOND", "THIRD"});
  log += "\r\n";                         // an empty line
  // The lengths on either side of 62: this line gains one space, the next loses its last
  // character.
  log += std::string(61, 'a') + "\r\n";  // 61 characters
  log += std::string(63, 'b') + "\r\n";  // 63 characters
  log += long300 + "\r\n";               // longer than a kept line
  log += "LINUX TOOL LINE\n";            // a bare LF ends a line on this system
  log += "LAST WITHOUT LINE END";
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  // Nine lines in both passes: the empty one and the unterminated one count too. The second pass
  // reads the log already fitted by the first.
  EXPECT_EQ(result.output,
            Heading("CALLER") + kOutOfSync + FixOutput(9) + FixOutput(9) + ExitLine(0));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("CALLER"),
            Records({"FIRST", "SECOND", "THIRD", "", std::string(61, 'a'), std::string(62, 'b'),
                     std::string(62, 'L'), "LINUX TOOL LINE", "LAST WITHOUT LINE END"}));
}

TEST(FixEndToEnd, EndOfFileMarkAtTheEndIsDropped) {
  ScratchDir dir;
  const std::string log = NumberedLog(6);
  // The mark makes 385 bytes, one past six records, which is enough to set off the repair. It is
  // not counted as a seventh line.
  dir.Write("CALLER", log + "\x1A");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.output,
            Heading("CALLER") + kOutOfSync + FixOutput(6) + FixOutput(6) + ExitLine(0));
  EXPECT_EQ(dir.Read("CALLER"), log);
}

TEST(FixEndToEnd, TextAfterAnEndOfFileMarkIsRefused) {
  ScratchDir dir;
  // Three records of 64 bytes put the mark at offset 192, counted from zero, as the error reports
  // it.
  const std::string log = NumberedLog(3) + "\x1A" + NumberedLog(3);
  dir.Write("CALLER", log);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  // The title appears once: the automatic repair meets the mark and the run ends before the
  // requested /FIX starts.
  EXPECT_EQ(result.output, Heading("CALLER") + kOutOfSync + kFixTitle + "Working.\n" +
                               "Error: caller log \"CALLER\" holds text after an end-of-file "
                               "mark (Ctrl-Z) at byte 192. Nothing done.\n" +
                               ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.Read("CALLER"), log);
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

TEST(FixEndToEnd, ReadOnlyLogGetsBothWarningsAndStaysAsItWas) {
  ScratchDir dir;
  // This log is on the grid, so a pass would change nothing, yet the read-only state is still
  // reported and the exit code is 1.
  const std::string log = NumberedLog(5);
  dir.Write("CALLER", log);
  MakeReadOnly(dir / "CALLER");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.output, Heading("CALLER") + kFixTitle + "Working." +
                               "Warning: could not delete old caller log \"CALLER\".\n" +
                               "Warning: could not rename temp caller log to \"CALLER\".\n" +
                               "Note: caller log \"CALLER\" could not be replaced: it is "
                               "read-only (its owner write bit is clear).\n" +
                               " Done.\n" + ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.Read("CALLER"), log);
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

TEST(FixEndToEnd, TemporaryNameHeldByADirectoryCannotBeCreated) {
  ScratchDir dir;
  const std::string log = NumberedLog(5);
  dir.Write("CALLER", log);
  // A directory cannot be opened as a file for writing, so the pass stops after its title, before
  // "Working." is printed.
  std::filesystem::create_directory(dir / "ZAVOLOG.TMP");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.output, Heading("CALLER") + kFixTitle +
                               "Error: could not create temporary caller log \"ZAVOLOG.TMP\".\n" +
                               "Note: \"ZAVOLOG.TMP\" could not be created in \"" +
                               dir.path().string() + "\": Is a directory.\n" + ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.Read("CALLER"), log);
}

TEST(FixEndToEnd, PlantedLinkUnderTheTemporaryNameIsNeverWrittenThrough) {
  ScratchDir dir;
  // The short line gives the repair something to change; writing through the link would put log
  // text into `precious`.
  dir.Write("CALLER", NumberedLog(5) + "short\r\n");
  dir.Write("precious", "keep me");
  if (!MakeSymbolicLink(dir / "precious", dir / "ZAVOLOG.TMP")) GTEST_SKIP() << kNoSymbolicLinks;
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("precious"), "keep me");
  EXPECT_EQ(dir.Read("CALLER"), NumberedLog(5) + Record("short"));
}

TEST(FixEndToEnd, SymbolicLinkLogIsRepairedAtItsTargetAndHardLinksKeepTheOldContent) {
  ScratchDir dir;
  const std::string off_grid = NumberedLog(5) + "short\r\n";
  dir.Write("data/real", off_grid);
  // The relative target is resolved from the directory that holds the link, not from the test's
  // working directory.
  if (!MakeSymbolicLink("data/real", dir / "CALLER")) GTEST_SKIP() << kNoSymbolicLinks;
  // A second name for the same file shows how the log is replaced: rewriting it in place would
  // change `other` as well.
  std::filesystem::create_hard_link(dir / "data/real", dir / "other");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "CALLER"));
  EXPECT_EQ(dir.Read("data/real"), NumberedLog(5) + Record("short"));
  EXPECT_EQ(dir.Read("other"), off_grid);
  // Said once, by the run that replaces the file with two names.
  const std::string note =
      "Note: caller log \"CALLER\" has 2 names (hard links); it is replaced as a new file, so "
      "programs that write it through its other names keep writing the old file.\n";
  const std::size_t at = result.output.find(note);
  EXPECT_NE(at, std::string::npos) << result.output;
  // If the note is missing, `at + 1` wraps to 0 and this search covers the whole output again, so
  // only the check above fails.
  EXPECT_EQ(result.output.find(note, at + 1), std::string::npos) << result.output;
}

}  // namespace
}  // namespace zavo::testing
