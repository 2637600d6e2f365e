// A run killed at each of its calls in turn while a BBS writes around the log's rename, then
// run again: every record ends up in the log once, the moved calls in the library log once,
// and nothing the runs keep for each other is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/fault_injection.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

// A BBS beside a run: it opens the log just before the log's rename and appends kNewCall to the
// old log just after; with `into_new_log` it also appends a call of its own to the new log just
// before the run's next write there (the carry's), so that the carry lands after it: on a system
// that cannot hold off opens of the new log meanwhile (where it can, the BBS would wait).
class WriterAroundTheRename : public OverlapPlatform {
 public:
  WriterAroundTheRename(fs::path log, bool into_new_log)
      : log_(std::move(log)), into_new_log_(into_new_log) {}
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (renamed_ || !from.ends_with("ZAVOLOG.TMP")) return OverlapPlatform::Rename(from, to, mode);
    const int writer = open(log_.c_str(), O_WRONLY | O_APPEND);
    const dos::Status s = OverlapPlatform::Rename(from, to, mode);
    renamed_ = s.ok();
    wrote_new_call = renamed_ && write(writer, kNewCall.data(), kNewCall.size()) ==
                                     static_cast<ssize_t>(kNewCall.size());
    close(writer);
    return s;
  }
  dos::Status HoldOpens(dos::FileId file) override {
    return into_new_log_ ? dos::Status::Error(ENOTSUP) : OverlapPlatform::HoldOpens(file);
  }
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    if (renamed_ && into_new_log_ && !wrote_other_call) {
      AppendTo(log_, OtherCall());
      wrote_other_call = true;
    }
    return OverlapPlatform::Write(file, data, size);
  }
  static std::string OtherCall() { return Record("01-15-92 (14:07)  A CALLER DURING THE CARRY"); }

  bool wrote_new_call = false;
  bool wrote_other_call = false;

 private:
  fs::path log_;
  bool into_new_log_;
  bool renamed_ = false;
};

struct KilledRunCase {
  std::string title;
  std::vector<std::string> arguments;
  bool into_new_log;  // the BBS also writes the new log during the carry
};

void PrintTo(const KilledRunCase& c, std::ostream* os) { *os << c.title; }

class RecoveryTest : public ::testing::TestWithParam<KilledRunCase> {};

// Killed at each of its calls in turn while a BBS appends around the rename, then run again: each
// record is in the log once, the moved calls are in the library log once, and nothing the runs
// keep for each other is left.
TEST_P(RecoveryTest, ARunKilledAtEachCallLosesNothingAndTheNextRunDoublesNothing) {
  const KilledRunCase& c = GetParam();
  const bool move = c.arguments[1] == "/MOVE";
  // Big enough to maintain after the old part is gone.
  const std::string log =
      DatedLog() + Records({"01-15-92 (11:00)  NEXT CALLER", "01-15-92 (12:00)  NOON CALLER"});
  std::int64_t calls = 0;
  {
    ScratchDir dir;
    dir.Write("CALLER", log);
    dir.Write("MOVE.CMD", kMoveCommandFile);
    WriterAroundTheRename writer(dir / "CALLER", c.into_new_log);
    FaultInjectingPlatform counting(writer, FaultMode::kNone, 0);
    EXPECT_FALSE(RunUntilKilled(dir.path(), counting, c.arguments));
    calls = counting.calls();
    ASSERT_TRUE(writer.wrote_new_call);
    ASSERT_EQ(writer.wrote_other_call, c.into_new_log);
  }
  for (std::int64_t k = 1; k <= calls; ++k) {
    ScratchDir dir;
    dir.Write("CALLER", log);
    dir.Write("MOVE.CMD", kMoveCommandFile);
    std::string appended;
    std::string where;
    {
      WriterAroundTheRename writer(dir / "CALLER", c.into_new_log);
      FaultInjectingPlatform killed(writer, FaultMode::kCrashAtK, k);
      EXPECT_TRUE(RunUntilKilled(dir.path(), killed, c.arguments));
      appended = (writer.wrote_other_call ? WriterAroundTheRename::OtherCall() : "") +
                 (writer.wrote_new_call ? kNewCall : "");
      where = "killed at call " + std::to_string(k) + " of " + std::to_string(calls) + " (" +
              std::string(PlatformCallName(killed.first_fault().call)) + ")";
    }
    OverlapPlatform next;
    const RunResult result = RunInDirectory(dir.path(), next, c.arguments);
    EXPECT_EQ(result.exit_code, 0) << where << "\n" << result.output;
    EXPECT_EQ(dir.Read("CALLER"), log.substr(3 * 64) + appended) << where;
    if (move) {
      EXPECT_EQ(dir.Read("LIB111791.LOG"), log.substr(0, 3 * 64)) << where;
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.starts_with("ZAVOREC.") || name.starts_with("ZAVOLIB.")) << where << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RecoveryTest,
    ::testing::Values(
        KilledRunCase{"Purge", {"CALLER", "/PURGE", "30"}, false},
        KilledRunCase{"PurgeWithAWriterOnTheNewLog", {"CALLER", "/PURGE", "30"}, true},
        KilledRunCase{"Move", {"CALLER", "/MOVE", "30", "MOVE.CMD"}, false},
        KilledRunCase{"MoveWithAWriterOnTheNewLog", {"CALLER", "/MOVE", "30", "MOVE.CMD"}, true}),
    [](const ::testing::TestParamInfo<KilledRunCase>& info) { return info.param.title; });

}  // namespace
}  // namespace zavo::testing
