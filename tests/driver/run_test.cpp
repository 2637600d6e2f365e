// The run-wide services: the values a run starts with and keeps, one run apart from another.
#include "driver/run.h"

#include <gtest/gtest.h>

#include "support/in_process.h"

namespace zavo::driver {
namespace {

using testing::At;
using testing::TestPlatform;

TEST(RunTest, ShellMemoryMinimumStartsAt20000AndKeepsWhatWasSet) {
  TestPlatform platform;
  driver::Run run(platform, {});
  EXPECT_EQ(run.shell_memory_minimum(), 20000);
  run.SetShellMemoryMinimum(64000);
  EXPECT_EQ(run.shell_memory_minimum(), 64000);
  const driver::Run next(platform, {});
  EXPECT_EQ(next.shell_memory_minimum(), 20000);
}

TEST(RunTest, DateDefaultsAreTheClocksAtTheStartOfTheRun) {
  TestPlatform platform;
  platform.fixed_now = At(2024, 2, 29, 23, 59);
  const driver::Run run(platform, {});
  platform.fixed_now = At(2024, 3, 1, 0, 0);
  EXPECT_EQ(run.date_defaults().year, 2024);
  EXPECT_EQ(run.date_defaults().month, 2);
  const driver::Run next(platform, {});
  EXPECT_EQ(next.date_defaults().month, 3);
}

}  // namespace
}  // namespace zavo::driver
