// A whole run on a terminal: what is printed reaches the screen before each call that may block,
// so a slow read of the log never holds "Working." back until " Done.".
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

// A terminal whose clock stands still, so that the gathering delay never ends by itself; at each
// read of the log it notes what the screen shows, and it marks the first flush to disk.
class StillTerminal : public TestPlatform {
 public:
  bool ConsoleIsTerminal() override { return true; }
  std::int64_t MonotonicMillis() override { return 1000; }
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    const dos::Status s = TestPlatform::Open(path, mode, file);
    if (s.ok() && path == "CALLER") log_handles.insert(*file);
    return s;
  }
  dos::Status Close(dos::FileId file) override {
    log_handles.erase(file);
    return TestPlatform::Close(file);
  }
  dos::Status Read(dos::FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    if (log_handles.count(file) != 0) shown_at_log_reads.push_back(output);
    return TestPlatform::Read(file, buffer, size, got);
  }
  // The first flush to disk comes after the pass; the progress line was written out just
  // before it in any case.
  dos::Status Sync(dos::FileId file) override {
    if (first_sync_at < 0) first_sync_at = static_cast<int>(shown_at_log_reads.size());
    return TestPlatform::Sync(file);
  }
  int first_sync_at = -1;
  std::set<dos::FileId> log_handles;
  std::vector<std::string> shown_at_log_reads;
};

TEST(TerminalOutputTest, WorkingShowsWhileThePassReadsTheLog) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"CALLER", "/FIX"},
        std::vector<std::string>{"CALLER", "/PURGE", "30"}}) {
    ScratchDir dir;
    dir.Write("CALLER", DatedLog() + "short\r\n");
    StillTerminal platform;
    const RunResult result = RunInDirectory(dir.path(), platform, arguments);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    ASSERT_FALSE(platform.shown_at_log_reads.empty());
    // The pass reads the log while "Working." stands alone on its line: it is on the screen.
    int reads_under_working = 0;
    for (int k = 0; k < static_cast<int>(platform.shown_at_log_reads.size()); ++k) {
      const std::string& shown = platform.shown_at_log_reads[k];
      EXPECT_TRUE(result.output.starts_with(shown)) << shown;
      if (k < platform.first_sync_at && shown.ends_with("\nWorking.")) ++reads_under_working;
    }
    EXPECT_GT(reads_under_working, 0) << arguments[1] << "\n" << result.output;
  }
}

}  // namespace
}  // namespace zavo::testing
