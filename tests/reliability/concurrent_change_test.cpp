// Another program changes the caller log while a rewriting operation reads it. A log that only
// grew (a BBS appended a record) is rewritten with the new record carried onto its end; a log
// changed in place is noticed before the replacement: nothing is replaced, and the log stays as
// the other program left it. An append under way at the check is waited for, not taken for a
// change.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_shell.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

enum class Change { kAppend, kOverwriteInPlace };

// The host platform; at the n-th Read call it changes the log the way a BBS would.
class ChangingPlatform : public TestPlatform {
 public:
  ChangingPlatform(std::filesystem::path log, int read_number, Change change)
      : log_(std::move(log)), read_number_(read_number), change_(change) {
    fixed_now = At(1992, 1, 15, 14, 5);
    environment = ShellEnvironment();
  }
  dos::Status Read(dos::FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    if (++reads_ == read_number_) {
      std::fstream out(log_, std::ios::in | std::ios::out | std::ios::binary);
      if (change_ == Change::kAppend) out.seekp(0, std::ios::end);
      out << Record(change_ == Change::kAppend ? "01-15-92 (14:06)  A NEW CALLER" : "REWRITTEN");
    }
    return TestPlatform::Read(file, buffer, size, got);
  }

 private:
  std::filesystem::path log_;
  int read_number_;
  Change change_;
  int reads_ = 0;
};

struct ChangeCase {
  std::string title;
  std::string log;
  std::vector<std::string> arguments;
  int read_number;  // the move command file is read first in /MOVE
  Change change;
};

class ConcurrentChangeDuringTheRunTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ConcurrentChangeDuringTheRunTest, ALogIsRewrittenWhenItOnlyGrewAndOtherwiseLeftAlone) {
  const ChangeCase& c = GetParam();
  ScratchDir dir;
  dir.Write("CALLER", c.log);
  dir.Write("MOVE.CMD",
            std::string(HostCommands().succeed) + "\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
  // An old modification time, so that a change within the same clock tick is still seen.
  const std::chrono::sys_seconds new_year_2000{std::chrono::seconds(946684800)};
  std::filesystem::last_write_time(dir / "CALLER",
                                   std::chrono::file_clock::from_sys(new_year_2000));
  std::string changed = c.log;
  if (c.change == Change::kAppend) {
    changed += Record("01-15-92 (14:06)  A NEW CALLER");
  } else {
    changed.replace(0, 64, Record("REWRITTEN"));
  }

  ChangingPlatform platform(dir / "CALLER", c.read_number, c.change);
  const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);

  const std::string refusal =
      "Error: caller log \"CALLER\" changed while it was being processed. Nothing done.\n";
  if (c.change == Change::kAppend) {
    const std::string record = Record("01-15-92 (14:06)  A NEW CALLER");
    EXPECT_EQ(result.output.find(refusal), std::string::npos) << result.output;
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const std::string log = dir.Read("CALLER");
    EXPECT_TRUE(log.ends_with(record)) << log;
    EXPECT_EQ(log.find(record), log.size() - record.size()) << log;  // carried once
    if (c.arguments[1] == "/FIX") {
      EXPECT_EQ(log, changed);  // a result equal to the log leaves it, grown, as it is
    }
  } else {
    EXPECT_TRUE(result.output.ends_with(refusal + ExitLine(1))) << result.output;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(dir.Read("CALLER"), changed);
    for (const char* name : {"ZAVOLOG.TMP", "MOVELOG.TMP", "LIB111791.LOG"}) {
      EXPECT_FALSE(dir.Exists(name)) << name;
    }
  }
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ConcurrentChangeDuringTheRunTest,
    ::testing::Values(
        ChangeCase{"Fix", NumberedLog(8), {"CALLER", "/FIX"}, 1, Change::kAppend},
        ChangeCase{"FixInPlace", NumberedLog(8), {"CALLER", "/FIX"}, 1, Change::kOverwriteInPlace},
        ChangeCase{"AutomaticRepair",
                   NumberedLog(8) + "SHORT\r\n",
                   {"CALLER", "/SPLIT"},
                   1,
                   Change::kAppend},
        ChangeCase{"Purge", DatedLog(), {"CALLER", "/PURGE", "30"}, 1, Change::kAppend},
        ChangeCase{"PurgeForwardPass", DatedLog(), {"CALLER", "/PURGE", "30"}, 2, Change::kAppend},
        ChangeCase{"Move", DatedLog(), {"CALLER", "/MOVE", "30", "MOVE.CMD"}, 2, Change::kAppend},
        ChangeCase{"MoveInPlace",
                   DatedLog(),
                   {"CALLER", "/MOVE", "30", "MOVE.CMD"},
                   3,
                   Change::kOverwriteInPlace}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.title; });

// The host platform; the first look at the log after the first flush (the check before the
// replacement) sees an append under way, as the system shows one: the log's new time with its
// old size. The append completes at once: the next look sees the record.
class AppendUnderWayPlatform : public TestPlatform {
 public:
  explicit AppendUnderWayPlatform(std::filesystem::path log) : log_(std::move(log)) {
    fixed_now = At(1992, 1, 15, 14, 5);
    environment = ShellEnvironment();
  }
  dos::Status Sync(dos::FileId file) override {
    armed_ = armed_ || !seen_;
    return TestPlatform::Sync(file);
  }
  dos::Status StatPath(std::string_view path, dos::FileInfo* info) override {
    const dos::Status s = TestPlatform::StatPath(path, info);
    if (!armed_ || seen_ || !path.ends_with("CALLER")) return s;
    seen_ = true;
    info->modified_ns += 1;
    std::ofstream(log_, std::ios::binary | std::ios::app) << Record(kRecord);
    return s;
  }
  static constexpr const char* kRecord = "01-15-92 (14:06)  A CALLER BEING WRITTEN";

 private:
  std::filesystem::path log_;
  bool armed_ = false;
  bool seen_ = false;
};

struct UnderWayCase {
  std::string title;
  std::vector<std::string> arguments;
};

class ConcurrentChangeAppendUnderWayTest : public ::testing::TestWithParam<UnderWayCase> {};

TEST_P(ConcurrentChangeAppendUnderWayTest, AnAppendUnderWayAtTheCheckIsCarriedAndTheRunSucceeds) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  dir.Write("MOVE.CMD",
            std::string(HostCommands().succeed) + "\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
  AppendUnderWayPlatform platform(dir / "CALLER");
  const RunResult result = RunInDirectory(dir.path(), platform, GetParam().arguments);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"),
            DatedLog().substr(3 * 64) + Record(AppendUnderWayPlatform::kRecord));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ConcurrentChangeAppendUnderWayTest,
    ::testing::Values(UnderWayCase{"Purge", {"CALLER", "/PURGE", "30"}},
                      UnderWayCase{"Move", {"CALLER", "/MOVE", "30", "MOVE.CMD"}}),
    [](const ::testing::TestParamInfo<UnderWayCase>& info) { return info.param.title; });

// Another program holds the log open for writing: its last record, unterminated, may still be
// in the writing, so /SPLIT's pass leaves it out. A Ctrl-Z with text after it there stops the
// split all the same, and no file changes.
class HeldLogPlatform : public TestPlatform {
 public:
  dos::Status FindWriters(dos::FileId /*file*/, bool* found) override {
    *found = true;
    return dos::Status::Ok();
  }
};

TEST(ConcurrentChangeTest, ASplitOfAHeldLogRefusesTextAfterAnEndOfFileMarkInTheRecordLeftOut) {
  ScratchDir dir;
  const std::string log = NumberedLog(30, {20}) + "\x1A" + std::string(63, 'x');
  dir.Write("CALLER", log);
  dir.Write("CALLER.1", "an older first half");
  HeldLogPlatform platform;
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/SPLIT"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.output.ends_with(
      "\nError: caller log \"CALLER\" holds text after an end-of-file mark (Ctrl-Z) at byte "
      "1920. Nothing done.\n" +
      ExitLine(1)))
      << result.output;
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"CALLER", "CALLER.1"}));
  EXPECT_EQ(dir.Read("CALLER"), log);
  EXPECT_EQ(dir.Read("CALLER.1"), "an older first half");
}

}  // namespace
}  // namespace zavo::testing
