// Standard output that cannot be written, through the built binary: a full device and a pipe
// whose reader has gone. Every such failure ends the run with the DOS error number as its exit
// code (never success, never death by SIGPIPE), and the next run's clean-up works as after any
// fatal end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/age_rule_example.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

struct OperationCase {
  const char* name;
  std::vector<std::string> arguments;
};

const std::vector<OperationCase> kOperations = {
    {"/APPEND", {"CALLER", "/APPEND", "/NOINFO", "x"}},
    {"/FIX", {"CALLER", "/FIX"}},
    {"/SPLIT", {"CALLER", "/SPLIT"}},
    {"/PURGE", {"CALLER", "/PURGE", "7"}},
    {"/MOVE", {"CALLER", "/MOVE", "7", "MOVE.CMD"}},
    {"usage", {"CALLER"}},
};

void WriteLogAndCommandFile(const ScratchDir& dir) {
  dir.Write("CALLER", Records(AgeRuleExampleLines()));
  dir.Write("MOVE.CMD", "true $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
}

// The end of a run on `output`, and what the next run on a working output says.
struct Ends {
  ProcessResult failed;
  ProcessResult next;
};

Ends RunOnOutput(const OperationCase& c, int output) {
  ScratchDir dir;
  WriteLogAndCommandFile(dir);
  ZavoLaunch launch;
  launch.output = output;
  Ends ends;
  ends.failed = RunZavo(dir.path(), c.arguments, launch);
  // Whatever the failed run left, the next run starts from it and removes its temporary files.
  ends.next = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
  EXPECT_FALSE(dir.Exists("MOVELOG.TMP"));
  return ends;
}

TEST(ConsoleFailureEndToEnd, FullDeviceEndsWithError101) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full on this system";
  for (const OperationCase& c : kOperations) {
    SCOPED_TRACE(c.name);
    const Ends ends = RunOnOutput(c, full);
    EXPECT_EQ(ends.failed.end_signal, 0);
    EXPECT_EQ(ends.failed.exit_code, 101);
    EXPECT_EQ(ends.next.exit_code, 0) << ends.next.output;
  }
  close(full);
}

TEST(ConsoleFailureEndToEnd, ClosedPipeEndsWithError5) {
  for (const OperationCase& c : kOperations) {
    SCOPED_TRACE(c.name);
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    close(pipe_ends[0]);  // the reader is gone before anything is written
    const Ends ends = RunOnOutput(c, pipe_ends[1]);
    close(pipe_ends[1]);
    EXPECT_EQ(ends.failed.end_signal, 0) << "ended by a signal";
    EXPECT_EQ(ends.failed.exit_code, 5);
    EXPECT_EQ(ends.next.exit_code, 0) << ends.next.output;
  }
}

// A rewrite flushes the console before the long flush to disk: there the failure shows, and the
// log is left as it was, its new content only in the temporary file that the next run removes.
TEST(ConsoleFailureEndToEnd, RewriteStopsBeforeTheLogIsReplaced) {
  for (const char* operation : {"/FIX", "/PURGE"}) {
    SCOPED_TRACE(operation);
    ScratchDir dir;
    const std::string log = NumberedLog(5) + "SHORT\r\n" + Records(AgeRuleExampleLines());
    dir.Write("CALLER", log);
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    close(pipe_ends[0]);
    ZavoLaunch launch;
    launch.output = pipe_ends[1];
    const ProcessResult failed = RunZavo(dir.path(), {"CALLER", operation, "7"}, launch);
    close(pipe_ends[1]);
    EXPECT_EQ(failed.exit_code, 5);
    EXPECT_EQ(dir.Read("CALLER"), log);
    EXPECT_TRUE(dir.Exists("ZAVOLOG.TMP"));
    const ProcessResult next = RunZavo(dir.path(), {"CALLER", "/APPEND", "/NOINFO", "x"});
    EXPECT_TRUE(next.output.ends_with(ExitLine(0))) << next.output;
    EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
  }
}

// A console whose first `failures` writes fail with `error`; later writes are kept.
class FailingConsolePlatform : public TestPlatform {
 public:
  FailingConsolePlatform(int failures, int error) : failures_(failures), error_(error) {}
  dos::Status WriteConsole(std::string_view data) override {
    if (failures_ > 0) {
      --failures_;
      return dos::Status::Error(error_);
    }
    return TestPlatform::WriteConsole(data);
  }

 private:
  int failures_;
  int error_;
};

// Where the console takes writes again, the fatal line stands there on a line of its own (the
// lost text ended in the open "Working." line); its number is the exit code.
TEST(ConsoleFailureEndToEnd, FatalLineIsWrittenWhereTheConsoleRecovers) {
  const struct {
    int error;
    int number;
  } cases[] = {{ENOSPC, 101}, {EPIPE, 5}, {EIO, 101}, {EBADF, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(5));
    FailingConsolePlatform platform(1, c.error);
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.output,
              "\nRuntime error " + std::to_string(c.number) + " at write standard output.\n");
    EXPECT_EQ(result.exit_code, c.number);
  }
}

// A fatal line whose own writing fails keeps its number: the first failure is the one reported.
TEST(ConsoleFailureEndToEnd, FailingFatalLineKeepsItsNumber) {
  class FailingSyncAndConsole : public FailingConsolePlatform {
   public:
    FailingSyncAndConsole() : FailingConsolePlatform(1000, EPIPE) {}
    dos::Status Sync(dos::FileId) override { return dos::Status::Error(EIO); }
  };
  ScratchDir dir;
  const std::string log = NumberedLog(5);
  dir.Write("CALLER", log);
  FailingSyncAndConsole platform;
  const RunResult result =
      RunInDirectory(dir.path(), platform, {"CALLER", "/APPEND", "/NOINFO", "x"});
  EXPECT_EQ(result.exit_code, 101);  // the failed flush of the log, not the console's 5
  EXPECT_EQ(dir.Read("CALLER"), log);
}

}  // namespace
}  // namespace zavo::testing
