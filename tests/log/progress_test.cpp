// The progress indicator: advancing it by a count of steps shows what as many single steps
// show, from every point of its 200-step pattern.
#include "log/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "session/run.h"
#include "support/in_process.h"
#include "support/log_text.h"

namespace zavo::testing {
namespace {

TEST(ProgressTest, AdvancingByACountShowsWhatAsManyStepsShow) {
  for (int before = 0; before <= 420; before += 7) {
    for (int count : {0, 1, 9, 10, 11, 19, 20, 99, 100, 101, 199, 200, 201, 4096}) {
      TestPlatform platform;
      session::Run run(platform);
      logops::Progress progress(run);
      progress.Start();
      for (int i = 0; i < before; ++i) progress.Step();
      progress.Advance(count);
      progress.Step();
      run.FlushOutput();
      EXPECT_EQ(platform.output, "Working." + ProgressBytes(before + count + 1))
          << before << " steps, then " << count << " at once";
    }
  }
}

}  // namespace
}  // namespace zavo::testing
