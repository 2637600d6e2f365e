// The archive step: the host's real command interpreter (/bin/sh, cmd.exe), and memory blocks that refuse
// what the shell run asks of them.
#include "logops/archive_step.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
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
                         std::uint16_t* completion) override {
    output_at_child_start = output;
    return TestPlatform::RunCommand(interpreter, command, completion);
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

// Commands leave their traces in `dir_`.
class ArchiveStepTest : public ::testing::Test {
 protected:
  // The step in a run of its own.
  StepResult RunStep(const std::string& command) {
    session::Run run(platform_);
    const session::Outcome outcome = RunArchiveCommand(run, Text(command));
    // A failure ends the run; success lets it finish as usual.
    EXPECT_EQ(outcome == session::Outcome::kGoOn, run.exit_level() == 0) << command;
    EXPECT_NE(outcome, session::Outcome::kEndAtOnce);
    run.FlushOutput();
    return {platform_.output, run.exit_level()};
  }

  // A command that leaves the file "ran" behind, so that a test can tell whether it ran.
  std::string MarkingCommand() const { return testing::EchoIntoFile("ran", (dir_ / "ran").string()); }

  ScratchDir dir_;
  ArchivePlatform platform_;
};

std::string Shelling(const std::string& command) {
  return "Shelling to execute: \"" + command + "\"\n";
}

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
    // The exit code of a program that Ctrl-C ended (STATUS_CONTROL_C_EXIT): high byte 1 and
    // the code's low byte 0x3A, 0x13A.
    {"EndedByControlC", "exit /b -1073741510",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 314.", 1},
    // Another NTSTATUS error (an access violation, 0xC0000005): high byte 2, 0x205.
    {"EndedByAFault", "exit /b -1073741819",
     "ZAVO Move Shell Unsuccessful, child errorlevel detected: 517.", 1},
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

class ArchiveChildTest : public ArchiveStepTest, public ::testing::WithParamInterface<ChildCase> {};

TEST_P(ArchiveChildTest, ReportsTheCompletionCodeAfterALineEnd) {
  const ChildCase& child = GetParam();
  const StepResult result = RunStep(child.command);
  EXPECT_EQ(result.output, Shelling(child.command) + "\n" + child.last_line + "\n");
  EXPECT_EQ(result.exit_level, child.exit_level);
}

INSTANTIATE_TEST_SUITE_P(Shell, ArchiveChildTest, ::testing::ValuesIn(kChildCases),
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
    (void)RunArchiveCommand(run, Text(MarkingCommand()));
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
  std::filesystem::permissions(dir_ / "sh", perms::owner_read | perms::owner_write |
                                                perms::group_read | perms::others_read);
  const InterpreterCase cases[] = {
      {"MissingProgram", {"COMSPEC=" + (dir_ / "missing").string()}, "Shell Error Number: 2"},
      {"NotExecutable", {"COMSPEC=" + not_executable}, "Shell Error Number: 5"},
  };
  for (const InterpreterCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.output.clear();
    platform_.environment = c.environment;
    const StepResult result = RunStep(MarkingCommand());
    EXPECT_EQ(result.output, Shelling(MarkingCommand()) + c.line + "\n");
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

TEST_F(ArchiveStepTest, FewerSpareParagraphsThan64000BytesRunNothing) {
  // 3999 spare paragraphs are 63984 bytes.
  dos::DosMemoryModel memory(4000);
  platform_.memory = &memory;
  const StepResult result = RunStep(MarkingCommand());
  EXPECT_EQ(result.output,
            Shelling(MarkingCommand()) + "Insufficent memory to run DOS command. -4\n");
  EXPECT_EQ(result.exit_level, 1);
  EXPECT_FALSE(dir_.Exists("ran"));
}

TEST_F(ArchiveStepTest, RefusedShrinkRunsNothing) {
  RefusingMemoryModel memory(RefusingMemoryModel::Refuse::kShrink);
  platform_.memory = &memory;
  const StepResult result = RunStep(MarkingCommand());
  EXPECT_EQ(result.output, Shelling(MarkingCommand()) + "DOS setblock error. -2\n");
  EXPECT_EQ(result.exit_level, 1);
  EXPECT_FALSE(dir_.Exists("ran"));
}

TEST_F(ArchiveStepTest, RefusedGiveBackIsCriticalAfterTheChildRan) {
  RefusingMemoryModel memory(RefusingMemoryModel::Refuse::kGrow);
  platform_.memory = &memory;
  const StepResult result = RunStep(MarkingCommand());
  EXPECT_EQ(result.output, Shelling(MarkingCommand()) + "DOS setblock error. CRITICAL!-3\n");
  EXPECT_EQ(result.exit_level, 1);
  EXPECT_TRUE(dir_.Exists("ran"));
}

}  // namespace
}  // namespace zavo::logops
