// The fixed-name temporary files live in a shared directory: whatever another user planted under
// those names is never written through, truncated or waited on; the clean-up removes a link, not
// its target; the archiver inherits no open file; and nothing from the log reaches the shell or
// a file name.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/platform.h"
#include "support/host_shell.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

// Contents of the file that planted links point at. Tests that plant a link read it back after the
// run, so one changed or missing byte shows that a write or a truncation went through the link.
const std::string kVictim = "SOMEONE ELSE'S FILE\n";

// What the dated log must hold after either /PURGE 30 or /MOVE 30, so one constant serves both
// kinds of case. The "Minutes used" line carries no date of its own and is expected to stay with
// the dated record above it.
const std::string kKept = Records(
    {"01-14-92 (10:00)  YOUNG CALLER", "   Minutes used: 7", "01-15-92 (10:00)  LAST CALLER"});

// Each kind fails differently if the temporary name is opened carelessly: a symbolic or hard link
// exposes the victim's contents, a dangling link lets a new file appear at its target, and a FIFO
// with no reader blocks an open for writing.
enum class Plant { kSymbolicLink, kDanglingLink, kHardLink, kFifo };

struct PlantCase {
  // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
  // only letters, digits or underscores.
  std::string title;
  std::string temporary_name;
  Plant plant;
  std::vector<std::string> arguments;
};

class TemporaryFilesPlantedTest : public ::testing::TestWithParam<PlantCase> {};

// Plants one object under a temporary name, runs an operation that needs that name, then checks
// that the operation gave its normal result, that nothing outside the directory changed, and that
// the planted name is gone.
TEST_P(TemporaryFilesPlantedTest, APlantedFileIsNeverWrittenThroughNorWaitedOn) {
  const PlantCase& c = GetParam();
  ScratchDir dir;
  ScratchDir elsewhere;
  dir.Write("CALLER", DatedLog());
  // The lines are the archiver command, the archive name pattern and the library log pattern. The
  // command here merely succeeds, since these cases look at the temporary files and not at an
  // archive. /PURGE cases don't name this file.
  dir.Write("MOVE.CMD",
            std::string(HostCommands().succeed) + "\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
  elsewhere.Write("VICTIM", kVictim);
  const fs::path planted = dir / c.temporary_name;
  switch (c.plant) {
    case Plant::kSymbolicLink:
      if (!MakeSymbolicLink(elsewhere / "VICTIM", planted)) GTEST_SKIP() << kNoSymbolicLinks;
      break;
    case Plant::kDanglingLink:
      // NEW is deliberately never created: an open that followed the link and created its target
      // would make it appear in the other directory, which is checked below.
      if (!MakeSymbolicLink(elsewhere / "NEW", planted)) GTEST_SKIP() << kNoSymbolicLinks;
      break;
    case Plant::kHardLink:
      // A hard link is the same file under a second name, so no link check at open time would
      // notice it. Truncating or writing it in place would change VICTIM too; only replacing the
      // name leaves VICTIM alone.
      fs::create_hard_link(elsewhere / "VICTIM", planted);
      break;
    case Plant::kFifo:
#ifdef _WIN32
      GTEST_SKIP() << "Windows has no named FIFO in a directory";
#else
      ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
#endif
      break;
  }

  const ProcessResult result = RunZavo(dir.path(), c.arguments);

  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(result.output.ends_with(ExitLine(0))) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), kKept);
  EXPECT_EQ(elsewhere.Read("VICTIM"), kVictim);
  EXPECT_FALSE(elsewhere.Exists("NEW")) << "created through a dangling link";
  // symlink_status looks at the name itself. A plain exists() follows links and would report a
  // dangling link as absent even if it were still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
}

// /PURGE meets the plant at ZAVOLOG.TMP and /MOVE at MOVELOG.TMP, each with the four kinds of
// plant.
INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryFilesPlantedTest,
    ::testing::Values(
        PlantCase{"RewrittenLogSymbolicLink",
                  "ZAVOLOG.TMP",
                  Plant::kSymbolicLink,
                  {"CALLER", "/PURGE", "30"}},
        PlantCase{"RewrittenLogDanglingLink",
                  "ZAVOLOG.TMP",
                  Plant::kDanglingLink,
                  {"CALLER", "/PURGE", "30"}},
        PlantCase{
            "RewrittenLogHardLink", "ZAVOLOG.TMP", Plant::kHardLink, {"CALLER", "/PURGE", "30"}},
        PlantCase{"RewrittenLogFifo", "ZAVOLOG.TMP", Plant::kFifo, {"CALLER", "/PURGE", "30"}},
        PlantCase{"MovedLinesSymbolicLink",
                  "MOVELOG.TMP",
                  Plant::kSymbolicLink,
                  {"CALLER", "/MOVE", "30", "MOVE.CMD"}},
        PlantCase{"MovedLinesDanglingLink",
                  "MOVELOG.TMP",
                  Plant::kDanglingLink,
                  {"CALLER", "/MOVE", "30", "MOVE.CMD"}},
        PlantCase{"MovedLinesHardLink",
                  "MOVELOG.TMP",
                  Plant::kHardLink,
                  {"CALLER", "/MOVE", "30", "MOVE.CMD"}},
        PlantCase{
            "MovedLinesFifo", "MOVELOG.TMP", Plant::kFifo, {"CALLER", "/MOVE", "30", "MOVE.CMD"}}),
    [](const ::testing::TestParamInfo<PlantCase>& info) { return info.param.title; });

TEST(TemporaryFilesTest, TheCleanUpRemovesALeftoverLinkNotItsTarget) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string log = NumberedLog(6);
  dir.Write("CALLER", log);
  elsewhere.Write("VICTIM", kVictim);
  // Both names link to the same victim, so a single read afterwards covers both removals.
  if (!MakeSymbolicLink(elsewhere / "VICTIM", dir / "ZAVOLOG.TMP") ||
      !MakeSymbolicLink(elsewhere / "VICTIM", dir / "MOVELOG.TMP")) {
    GTEST_SKIP() << kNoSymbolicLinks;
  }
  // /APPEND never makes a temporary file, so only the clean-up meets the links.
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/APPEND", "/NOINFO", "Hello"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(elsewhere.Read("VICTIM"), kVictim);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "ZAVOLOG.TMP")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "MOVELOG.TMP")));
  EXPECT_EQ(dir.Read("CALLER"), log + Record("      ZAVO: Hello"));
}

// A name that cannot be replaced refuses the run before the log is touched. A read-only
// leftover then also defeats the clean-up's delete, an untested operation: DOS error 5.
TEST(TemporaryFilesTest, AnIrreplaceableNameGivesTheCreateError) {
  const std::string refusal = "Error: could not create temporary caller log \"ZAVOLOG.TMP\".\n";
  // Each pass has its own directory, so the first leftover cannot affect the second. Both passes
  // share the refusal text but differ in the reason given and in the ending: exit code 1 for the
  // directory, 5 for the read-only file.
  for (const bool directory : {true, false}) {
    ScratchDir dir;
    const std::string log = NumberedLog(6);
    dir.Write("CALLER", log);
    if (directory) {
      fs::create_directory(dir / "ZAVOLOG.TMP");
    } else {
      dir.Write("ZAVOLOG.TMP", "READ-ONLY LEFTOVER");
      MakeReadOnly(dir / "ZAVOLOG.TMP");
    }
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
    const std::string note = "Note: \"ZAVOLOG.TMP\" could not be created in \"" +
                             dir.path().string() +
                             (directory ? "\": Is a directory.\n" : "\": File exists.\n");
    const std::string end = directory ? refusal + note + ExitLine(1)
                                      : refusal + note + "Runtime error 5 at delete ZAVOLOG.TMP.\n";
    EXPECT_TRUE(result.output.ends_with(end)) << result.output;
    EXPECT_EQ(result.exit_code, directory ? 1 : 5);
    EXPECT_EQ(dir.Read("CALLER"), log);
    // The directory has no contents to compare; the read-only file must survive both the failed
    // create and the failed delete unchanged.
    if (!directory) {
      EXPECT_EQ(dir.Read("ZAVOLOG.TMP"), "READ-ONLY LEFTOVER");
    }
  }
}

#ifdef _WIN32
constexpr const char* kNoHandleListing =
    "cmd.exe cannot list a process's open handles; on Windows every file is opened without "
    "inheritance and the child gets only the standard handles (a handle list at CreateProcess)";
#endif

// The archiver is started from a script that lists its own open descriptors.
TEST(TemporaryFilesTest, TheArchiverInheritsNoOpenFile) {
#ifdef _WIN32
  GTEST_SKIP() << kNoHandleListing;
#endif
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  // $$ is the process number of the shell running the script, so the listing shows what that shell
  // inherited, with ls -l giving the path behind each descriptor. The shell's own files, FDS.SH
  // and FDS.TXT, may appear and are therefore not searched for.
  dir.Write("FDS.SH", "ls -l /proc/$$/fd > FDS.TXT\n");
  dir.Write("MOVE.CMD", "sh FDS.SH $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "30", "MOVE.CMD"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string descriptors = dir.Read("FDS.TXT");
  // LIB111791 is the library log, its name filled in from the mmddyy pattern as 11-17-91.
  for (const char* name : {"CALLER", "ZAVOLOG", "MOVELOG", "MOVE.CMD", "LIB111791"}) {
    EXPECT_EQ(descriptors.find(name), std::string::npos) << name << " in\n" << descriptors;
  }
}

// The same at the platform seam, with files open while the child runs.
TEST(TemporaryFilesTest, EveryFileTheProgramOpensIsClosedForAChild) {
#ifdef _WIN32
  GTEST_SKIP() << kNoHandleListing;
#endif
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(6));
  dos::Platform& host = dos::HostPlatform();
  dos::FileId log = -1;
  dos::FileId temporary = -1;
  ASSERT_TRUE(host.Open((dir / "CALLER").string(), dos::OpenMode::kRead, &log).ok());
  ASSERT_TRUE(
      host.Open((dir / "ZAVOLOG.TMP").string(), dos::OpenMode::kCreateNew, &temporary).ok());
  // A full path, because RunCommand is given no working directory here; the single quotes in the
  // command keep the shell from splitting it.
  const std::string listing = (dir / "FDS.TXT").string();
  // Starts at a value other than 0, so a call that never stored a completion code would fail the
  // check below.
  std::uint32_t completion = 0xFFFF;
  // Both files must still be open at this point. Closing them earlier would empty the test of
  // meaning, since the child could then inherit neither.
  ASSERT_TRUE(
      host.RunCommand("/bin/sh", "ls -l /proc/$$/fd > '" + listing + "'", 0777, &completion).ok());
  EXPECT_EQ(completion, 0);
  (void)host.Close(log);
  (void)host.Close(temporary);
  const std::string descriptors = dir.Read("FDS.TXT");
  EXPECT_EQ(descriptors.find("CALLER"), std::string::npos) << descriptors;
  EXPECT_EQ(descriptors.find("ZAVOLOG.TMP"), std::string::npos) << descriptors;
}

// Caller names that would do harm in a shell or a path stay text in the files.
TEST(TemporaryFilesTest, HostileCallerNamesNeverReachTheShellOrAFileName) {
  // Each string tries another way out of quoting, and each would create its own PWNED file if a
  // shell ran it. The fourth also climbs two directories, in case a name is used as a path.
  const std::string hostile[] = {"\"; touch PWNED1; echo \"", "$(touch PWNED2)", "`touch PWNED3`",
                                 "../../ESCAPE; touch PWNED4", "' | touch PWNED5 '"};
  ScratchDir dir;
  std::vector<std::string> lines;
  // All hostile records share one old date, so they move together into LIB111791.LOG, while the
  // later record stays in CALLER.
  for (const std::string& name : hostile) lines.push_back("11-17-91 (10:00)  " + name);
  lines.push_back("01-15-92 (10:00)  LAST CALLER");
  dir.Write("CALLER", Records(lines));
  // A script that writes its arguments to ARGS.TXT, in the host's script language.
#ifdef _WIN32
  const std::string script = "ARGS.CMD";
  dir.Write(script, "@echo %*> ARGS.TXT\r\n");
  dir.Write("MOVE.CMD", script + " $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
#else
  const std::string script = "ARGS.SH";
  dir.Write(script, "echo \"$@\" > ARGS.TXT\n");
  dir.Write("MOVE.CMD", "sh " + script + " $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
#endif
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "30", "MOVE.CMD"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string arguments = dir.Read("ARGS.TXT");
  // The script received the archive name for $ and the library log name for #, and nothing from
  // the records. The digits between ARC and .PAK are left unchecked.
  EXPECT_TRUE(arguments.starts_with("ARC")) << arguments;
  EXPECT_TRUE(arguments.ends_with(".PAK LIB111791.LOG" + std::string(HostCommands().line_end)))
      << arguments;
  // The moved records must match the input without the last line byte for byte: hostile text is
  // kept as it was, neither escaped nor dropped.
  EXPECT_EQ(dir.Read("LIB111791.LOG"),
            Records(std::vector<std::string>(lines.begin(), lines.end() - 1)));
  EXPECT_EQ(dir.Read("CALLER"), Record("01-15-92 (10:00)  LAST CALLER"));
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {script, "ARGS.TXT", "CALLER", "LIB111791.LOG", "MOVE.CMD"};
  std::sort(expected.begin(), expected.end());
  // Comparing the whole sorted listing catches a PWNED file, a leftover temporary file or an oddly
  // named one alike. No .PAK is expected, because the script only echoes its arguments.
  EXPECT_EQ(names, expected);
  // The listing covers just the scratch directory, so the place two levels up, where the ../../
  // name would land, is checked separately.
  EXPECT_FALSE(fs::exists(dir.path().parent_path().parent_path() / "ESCAPE; touch PWNED4"));
}

}  // namespace
}  // namespace zavo::testing
