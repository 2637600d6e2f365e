// The run-wide services: the values a run starts with and keeps, one run apart from another, and
// the two ways a failure leaves them: as an outcome, or through the fatal line.
#include "session/run.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/in_process.h"

namespace zavo::session {
namespace {

using testing::At;
using testing::TestPlatform;

TEST(RunTest, DateDefaultsAreTheClocksAtTheStartOfTheRun) {
  TestPlatform platform;
  platform.fixed_now = At(2024, 2, 29, 23, 59);
  const session::Run run(platform);
  platform.fixed_now = At(2024, 3, 1, 0, 0);
  EXPECT_EQ(run.date_defaults().year, 2024);
  EXPECT_EQ(run.date_defaults().month, 2);
  const session::Run next(platform);
  EXPECT_EQ(next.date_defaults().month, 3);
}

TEST(RunTest, FailPrintsTheLineRecordsTheFailureAndGivesBackTheEnd) {
  TestPlatform platform;
  session::Run run(platform);
  EXPECT_EQ(run.exit_level(), 0);
  EXPECT_EQ(run.Fail("Error: first."), Outcome::kFinishRun);
  EXPECT_EQ(run.Fail("Seek error.", Outcome::kEndAtOnce), Outcome::kEndAtOnce);
  run.FlushOutput();
  EXPECT_EQ(platform.output, "Error: first.\nSeek error.\n");
  EXPECT_EQ(run.exit_level(), 1);
}

TEST(RunTest, FatalIoEndsTheOpenLineAndUnwindsWithTheDosNumber) {
  TestPlatform platform;
  session::Run run(platform);
  run.Print("Working...");
  try {
    run.Must(dos::Status::Error(ENOSPC), dos::IoDirection::kWrite, "write", "ZAVOLOG.TMP");
    ADD_FAILURE() << "the run went on";
  } catch (const FatalEnd& end) {
    EXPECT_EQ(end.exit_code, 101);
  }
  EXPECT_EQ(platform.output, "Working...\nRuntime error 101 at write ZAVOLOG.TMP.\n");
}

}  // namespace
}  // namespace zavo::session
