// The archive step: the host's real command interpreter (/bin/sh, cmd.exe), and memory blocks that
// refuse what the shell run asks of them.
#include "ops/archive_step.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_memory_model.h"
#include "session/run.h"
#include "support/host_shell.h"
#include "support/in_process.h"
#include "support/scratch_dir.h"

namespace zavo::logops {
namespace {

using testing::ScratchDir;
using testing::ShellEnvironment;
using testing::TestPlatform;

// The test platform with a memory block of the test's choosing; it notes what had reached
// standard output when the child started, and can fail every console write.
class ArchivePlatform : public TestPlatform {
 public:
  ArchivePlatform() { environment = ShellEnvironment(); }

  dos::MemoryBlock* memory = &default_memory;
  bool console_fails = false;
  std::optional<std::string> output_at_child_start;

  dos::MemoryBlock& Memory() override { return *memory; }
  dos::Status WriteConsole(std::string_view data) override {
    if (console_fails) return dos::Status::Error(ENOSPC);
    return TestPlatform::WriteConsole(data);
  }
  dos::Status RunCommand(std::string_view interpreter, std::string_view command,
                         std::uint32_t new_file_modes, std::uint32_t* completion) override {
    output_at_child_start = output;
    return TestPlatform::RunCommand(interpreter, command, new_file_modes, completion);
  }

 private:
  dos::DosMemoryModel default_memory;
};

// A memory model whose resizing DOS refuses when it shrinks or when it grows the block.
class RefusingMemoryModel : public dos::DosMemoryModel {
 public:
  enum class Refuse { kShrink, kGrow };
  explicit RefusingMemoryModel(Refuse refuse) : refuse_(refuse) {}

  bool Resize(std::uint16_t& paragraphs) override {
    const std::uint16_t current = BlockParagraphs();
    const bool refused = refuse_ == Refuse::kShrink ? paragraphs < current : paragraphs > current;
    if (refused) {
      paragraphs = current;
      return false;
    }
    return DosMemoryModel::Resize(paragraphs);
  }

 private:
  Refuse refuse_;
};

struct StepResult {
  std::string output;
  int exit_level = 0;
};

const Text kLibraryLog("LIB010292.LOG");

// Commands leave their traces in `dir_`.
class ArchiveStepTest : public ::testing::Test {
 protected:
  // The step in a run of its own, for a log with `log_permissions`.
  StepResult RunStep(const std::string& command, std::uint32_t log_permissions = 0644) {
    session::Run run(platform_);
    const Text command_text(command);
    const session::Outcome outcome = RunArchiveCommand(run, {.move_command = command_text,
                                                             .library_log_name = kLibraryLog,
                                                             .log_permissions = log_permissions});
    // A failure ends the run; success lets it finish as usual.
    EXPECT_EQ(outcome == session::Outcome::kGoOn, run.exit_level() == 0) << command;
    EXPECT_NE(outcome, session::Outcome::kEndAtOnce);
    run.FlushOutput();
    return {platform_.output, run.exit_level()};
  }

  // A command that leaves the file "ran" behind, so that a test can tell whether it ran.
  std::string MarkingCommand() const {
    return testing::EchoIntoFile("ran", (dir_ / "ran").string());
  }

  ScratchDir dir_;
  ArchivePlatform platform_;
};

std::string Shelling(const std::string& command) {
  return "Shelling to execute: \"" + command + "\"\n";
}

// The line after every failure of the step.
const std::string kWhereTheCallsAre =
    "Note: the moved calls are in library log \"LIB010292.LOG\"; the next run will not touch "
    "them.\n";

struct ChildCase {
  const char* name;
  const char* command;
  const char* last_line;  // after the empty line that follows the child
  int exit_level;
};

#ifdef _WIN32
const ChildCase kChildCases[] = {
    {"ExitZero", "exit /b 0", "ZAVO Move Shell successful on: \"exit /b 0\"...", 0},
    {"ExitThree", "exit /b 3", "ZAVO Move Shell Unsuccessful, child errorlevel detected: 3.", 1},
    {"ExitTwoFiftyFive", "exit /b 255",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 255.", 1},
    // Every code whole: cmd's "not recognized", a multiple of 256, the code of a program that
    // Ctrl-C ended (STATUS_CONTROL_C_EXIT, 0xC000013A) and of an access violation (0xC0000005).
    {"NotRecognized", "exit /b 9009",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 9009.", 1},
    {"ExitTwoFiftySix", "exit /b 256",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 256.", 1},
    {"EndedByControlC", "exit /b -1073741510",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 3221225786.", 1},
    {"EndedByAFault", "exit /b -1073741819",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 3221225477.", 1},
};
#else
const ChildCase kChildCases[] = {
    {"ExitZero", "exit 0", "ZAVO Move Shell successful on: \"exit 0\"...", 0},
    {"ExitThree", "exit 3", "ZAVO Move Shell Unsuccessful, child errorlevel detected: 3.", 1},
    {"ExitTwoFiftyFive", "exit 255",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 255.", 1},
    // High byte 2 for a signal other than SIGINT, low byte 9: 0x209.
    {"KilledBySignal", "kill -9 $$",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 521.", 1},
};
#endif

class ArchiveStepChildTest : public ArchiveStepTest,
                             public ::testing::WithParamInterface<ChildCase> {};

TEST_P(ArchiveStepChildTest, ReportsTheCompletionCodeAfterALineEnd) {
  const ChildCase& child = GetParam();
  const StepResult result = RunStep(child.command);
  EXPECT_EQ(result.output, Shelling(child.command) + "\n" + child.last_line + "\n" +
                               (child.exit_level == 0 ? "" : kWhereTheCallsAre));
  EXPECT_EQ(result.exit_level, child.exit_level);
}

INSTANTIATE_TEST_SUITE_P(Shell, ArchiveStepChildTest, ::testing::ValuesIn(kChildCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveStepTest, OutputIsFlushedBeforeTheChildStarts) {
  RunStep(kChildCases[0].command);
  EXPECT_EQ(platform_.output_at_child_start, Shelling(kChildCases[0].command));
}

TEST_F(ArchiveStepTest, TheWholeCommandReachesTheChild) {
  // Well past DOS's 126 characters, and the most that a command line of the file may hold.
  const std::string target = (dir_ / "ran").string();
  const std::string words(255 - testing::EchoIntoFile("", target).size(), 'w');
  const std::string command = testing::EchoIntoFile(words, target);
  const StepResult result = RunStep(command);
  EXPECT_EQ(result.output,
            Shelling(command) + "\nZAVO Move Shell successful on: \"" + command + "\"...\n");
  EXPECT_EQ(dir_.Read("ran"), words + testing::HostCommands().line_end);
}

TEST_F(ArchiveStepTest, ConsoleThatCannotBeFlushedEndsTheRunBeforeTheChild) {
  platform_.console_fails = true;
  session::Run run(platform_);
  try {
    const Text command(MarkingCommand());
    (void)RunArchiveCommand(
        run, {.move_command = command, .library_log_name = kLibraryLog, .log_permissions = 0644});
    ADD_FAILURE() << "the run went on";
  } catch (const session::FatalEnd& end) {
    EXPECT_EQ(end.exit_code, 101);
  }
  EXPECT_FALSE(platform_.output_at_child_start.has_value());
  EXPECT_FALSE(dir_.Exists("ran"));
}

struct InterpreterCase {
  const char* name;
  std::vector<std::string> environment;
  const char* line;
};

TEST_F(ArchiveStepTest, InterpreterThatCannotStartGivesItsDosErrorNumber) {
  const std::string not_executable = (dir_ / "sh").string();
  dir_.Write("sh", "#!/bin/sh\n");
  using std::filesystem::perms;
  std::filesystem::permissions(
      dir_ / "sh", perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  const InterpreterCase cases[] = {
      {"MissingProgram", {"COMSPEC=" + (dir_ / "missing").string()}, "Shell Error Number: 2"},
      {"NotExecutable", {"COMSPEC=" + not_executable}, "Shell Error Number: 5"},
  };
  for (const InterpreterCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.output.clear();
    platform_.environment = c.environment;
    const StepResult result = RunStep(MarkingCommand());
    EXPECT_EQ(result.output, Shelling(MarkingCommand()) + c.line + "\n" + kWhereTheCallsAre);
    EXPECT_EQ(result.exit_level, 1);
    EXPECT_FALSE(dir_.Exists("ran"));
  }
}

// COMSPEC unset (as under cron), empty, or set in lower case only, which is another variable:
// the command runs through /bin/sh.
TEST_F(ArchiveStepTest, WithoutComspecTheCommandRunsThroughBinSh) {
  const std::vector<std::vector<std::string>> environments = {
      {"PATH=/usr/bin:/bin"}, {"PATH=/usr/bin:/bin", "COMSPEC="}, {"comspec=/bin/false"}};
  for (const std::vector<std::string>& environment : environments) {
    SCOPED_TRACE(::testing::PrintToString(environment));
    platform_.output.clear();
    platform_.environment = environment;
    std::filesystem::remove(dir_ / "ran");
    const StepResult result = RunStep(MarkingCommand());
    EXPECT_EQ(result.exit_level, 0) << result.output;
    EXPECT_TRUE(dir_.Exists("ran"));
  }
}

TEST_F(ArchiveStepTest, FourThousandSpareParagraphsAreEnough) {
  dos::DosMemoryModel memory(4001);  // one paragraph stays with the program
  platform_.memory = &memory;
  const StepResult result = RunStep(MarkingCommand());
  EXPECT_EQ(result.exit_level, 0);
  EXPECT_TRUE(dir_.Exists("ran"));
}

// A memory block that cannot give the child its room: too few spare paragraphs, or a resize DOS
// refuses; each case's name is the test's.
struct MemoryRefusalCase {
  const char* name;
  std::unique_ptr<dos::MemoryBlock> (*block)();
  const char* line;  // the step's line after "Shelling to execute"
  bool child_runs;
};

const MemoryRefusalCase kMemoryRefusals[] = {
    // 3999 spare paragraphs are 63984 bytes.
    {"FewerSpareParagraphsThan64000BytesRunNothing",
     []() -> std::unique_ptr<dos::MemoryBlock> {
       return std::make_unique<dos::DosMemoryModel>(4000);
     },
     "Insufficent memory to run DOS command. -4", false},
    {"RefusedShrinkRunsNothing",
     []() -> std::unique_ptr<dos::MemoryBlock> {
       return std::make_unique<RefusingMemoryModel>(RefusingMemoryModel::Refuse::kShrink);
     },
     "DOS setblock error. -2", false},
    {"RefusedGiveBackIsCriticalAfterTheChildRan",
     []() -> std::unique_ptr<dos::MemoryBlock> {
       return std::make_unique<RefusingMemoryModel>(RefusingMemoryModel::Refuse::kGrow);
     },
     "DOS setblock error. CRITICAL!-3", true},
};

class ArchiveStepMemoryRefusalTest : public ArchiveStepTest,
                                     public ::testing::WithParamInterface<MemoryRefusalCase> {};

TEST_P(ArchiveStepMemoryRefusalTest, EndsTheStepWithTheDosLine) {
  const MemoryRefusalCase& c = GetParam();
  const std::unique_ptr<dos::MemoryBlock> memory = c.block();
  platform_.memory = memory.get();
  const StepResult result = RunStep(MarkingCommand());
  EXPECT_EQ(result.output, Shelling(MarkingCommand()) + c.line + "\n" + kWhereTheCallsAre);
  EXPECT_EQ(result.exit_level, 1);
  EXPECT_EQ(dir_.Exists("ran"), c.child_runs);
}

INSTANTIATE_TEST_SUITE_P(Memory, ArchiveStepMemoryRefusalTest, ::testing::ValuesIn(kMemoryRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveStepFileModesTest, AreTheLogsReadAndWriteBitsWithSearchWhereReadable) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0660, 0770}, {0600, 0700}, {0644, 0755}, {0640, 0750}, {0666, 0777},
      {0400, 0500}, {0200, 0200}, {0000, 0000}, {0775, 0775}, {04660, 0770},
  };
  for (const auto& [log, modes] : cases) EXPECT_EQ(ArchiveFileModes(log), modes) << std::oct << log;
}

#ifndef _WIN32
// A 0660 log: what the archiver creates is no more open (0640 with the usual umask 022), and a
// directory it makes can still be entered by the log's group.
TEST_F(ArchiveStepTest, ArchiverCreatesNothingMoreOpenThanTheLog) {
  const std::string file = (dir_ / "ARC.TAR").string();
  const std::string directory = (dir_ / "ARCHIVE").string();
  const std::string command = "umask > '" + file + "' && mkdir '" + directory + "'";
  const mode_t umask_before = umask(022);
  umask(umask_before);
  const StepResult result = RunStep(command, 0660);
  EXPECT_EQ(result.exit_level, 0) << result.output;
  using std::filesystem::perms;
  const perms file_perms = std::filesystem::status(file).permissions();
  const perms directory_perms = std::filesystem::status(directory).permissions();
  EXPECT_EQ(file_perms & perms::others_all, perms::none);
  EXPECT_EQ(file_perms & (perms::owner_exec | perms::group_exec), perms::none);
  EXPECT_EQ(directory_perms & perms::others_all, perms::none);
  EXPECT_NE(directory_perms & perms::group_exec, perms::none);
  // The program's own umask is back after the run.
  const mode_t umask_after = umask(022);
  umask(umask_after);
  EXPECT_EQ(umask_after, umask_before);
}
#endif

}  // namespace
}  // namespace zavo::logops
