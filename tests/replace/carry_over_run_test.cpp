// The carry in whole runs beside other programs: a record that reaches the log just before its
// rename, or the old log after it (in one write or two, from a writer that keeps it open up to
// the carry's bound), ends up on the new log whole and once; a carry cut short is finished by
// the next run; and a record of another width that the carry brings after the automatic repair
// passes /FIX over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

struct CarryCase {
  std::string title;
  std::string log;
  std::vector<std::string> arguments;
  int rename_number;  // /MOVE renames the library log first
  std::string kept;
};

class CarryOverBeforeTheRenameTest : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryOverBeforeTheRenameTest, ARecordAppendedIsCarriedOntoTheNewLog) {
  const CarryCase& c = GetParam();
  ScratchDir dir;
  dir.Write("CALLER", c.log);
  dir.Write("MOVE.CMD", kMoveCommandFile);
  OverlapPlatform platform(Hook::kRename, c.rename_number,
                           [&] { AppendTo(dir / "CALLER", kNewCall); });
  const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), c.kept + kNewCall);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CarryOverBeforeTheRenameTest,
    ::testing::Values(
        CarryCase{"Fix", LongLineLog(), {"CALLER", "/FIX"}, 1, FixedLongLineLog()},
        CarryCase{"Purge", DatedLog(), {"CALLER", "/PURGE", "30"}, 1, KeptPart()},
        CarryCase{"Move", DatedLog(), {"CALLER", "/MOVE", "30", "MOVE.CMD"}, 2, KeptPart()}),
    [](const ::testing::TestParamInfo<CarryCase>& info) { return info.param.title; });

TEST(CarryOverRunTest, ARecordWrittenIntoTheOldLogAfterTheRenameIsCarriedOntoTheNewLog) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  LateWriterPlatform platform(dir / "CALLER");
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), KeptPart() + kNewCall);
}

// A writer that opened the log just before the rename writes a record into the old log in two
// writes, one before the run's carry looks and one during its pause: the record reaches the new
// log whole, in one write.
class TwoWriteLateWriterPlatform : public OverlapPlatform {
 public:
  explicit TwoWriteLateWriterPlatform(std::filesystem::path log) : log_(std::move(log)) {}
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (writer_ == -1) writer_ = open(log_.c_str(), O_WRONLY | O_APPEND);
    const dos::Status s = OverlapPlatform::Rename(from, to, mode);
    if (writer_ >= 0 && !wrote_first_) {
      EXPECT_EQ(write(writer_, kNewCall.data(), 20), 20);
      wrote_first_ = true;
    }
    return s;
  }
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    if (writer_ == -2)
      writes_of_the_record_ += std::string_view(data, size).find("WHILE") != std::string_view::npos;
    return OverlapPlatform::Write(file, data, size);
  }
  void Pause(std::int64_t millis) override {
    if (writer_ >= 0) {
      const std::string rest = kNewCall.substr(20);
      EXPECT_EQ(write(writer_, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
      close(writer_);
      writer_ = -2;
    }
    OverlapPlatform::Pause(millis);
  }
  int writes_of_the_record() const { return writes_of_the_record_; }

 private:
  std::filesystem::path log_;
  int writer_ = -1;
  bool wrote_first_ = false;
  int writes_of_the_record_ = 0;
};

TEST(CarryOverRunTest, ARecordWrittenIntoTheOldLogInTwoWritesIsCarriedWholeInOneWrite) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  TwoWriteLateWriterPlatform platform(dir / "CALLER");
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), KeptPart() + kNewCall);
  EXPECT_EQ(platform.writes_of_the_record(), 1);
}

// A writer that opened the log just before the rename keeps the old log open, as a node does
// for the length of a call, and writes a record at each of the run's first three pauses; it
// closes the log at the pause given (never: after the run).
class HoldingWriterPlatform : public OverlapPlatform {
 public:
  HoldingWriterPlatform(std::filesystem::path log, int close_at_pause)
      : log_(std::move(log)), close_at_pause_(close_at_pause) {}
  ~HoldingWriterPlatform() override {
    if (writer_ >= 0) close(writer_);
  }
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (writer_ == -1 && to.find("CALLER") != std::string_view::npos) {
      writer_ = open(log_.c_str(), O_WRONLY | O_APPEND);
    }
    return OverlapPlatform::Rename(from, to, mode);
  }
  void Pause(std::int64_t millis) override {
    if (writer_ >= 0 && ++pauses_ <= 3) {
      const std::string record = Record("01-15-92 (14:0" + std::to_string(pauses_) + ")  HELD");
      EXPECT_EQ(write(writer_, record.data(), record.size()), static_cast<ssize_t>(record.size()));
    }
    if (writer_ >= 0 && pauses_ == close_at_pause_) {
      close(writer_);
      writer_ = -2;
    }
    OverlapPlatform::Pause(millis);
  }

 private:
  std::filesystem::path log_;
  int close_at_pause_;
  int writer_ = -1;
  int pauses_ = 0;
};

TEST(CarryOverRunTest, AWriterHoldingTheReplacedLogIsNamedAndWhatItWritesIsCarriedUpToTheBound) {
  const std::string held = Record("01-15-92 (14:01)  HELD") + Record("01-15-92 (14:02)  HELD") +
                           Record("01-15-92 (14:03)  HELD");
  const std::string name = '"' + std::string(program_invocation_short_name).substr(0, 15) +
                           "\" (process " + std::to_string(getpid()) + ")";
  const std::string carrying = "Note: " + name +
                               " still writes the replaced caller log \"CALLER\"; what it writes "
                               "is carried for up to 60 seconds.\n";
  const std::string kept = "ZAVOREC." + std::to_string(DatedLog().size() + held.size()) + ".CALLER";
  for (const bool lets_go : {true, false}) {
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    {
      HoldingWriterPlatform platform(dir / "CALLER", lets_go ? 4 : -1);
      const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
      EXPECT_EQ(result.exit_code, 0) << result.output;
      EXPECT_NE(result.output.find(carrying), std::string::npos) << result.output;
      const std::string bound = "Note: " + name +
                                " still held the replaced caller log \"CALLER\" after 60 "
                                "seconds; what it writes from now on stays in \"" +
                                kept + "\" for the next run.\n";
      EXPECT_EQ(result.output.find(bound) != std::string::npos, !lets_go) << result.output;
      EXPECT_EQ(dir.Read("CALLER"), KeptPart() + held);
      EXPECT_EQ(fs::exists(dir / kept), !lets_go);
    }
    if (lets_go) continue;
    // The holder wrote one more record before it let go: the next run carries it first.
    const std::string late = Record("01-15-92 (14:04)  HELD");
    std::ofstream(dir / kept, std::ios::binary | std::ios::app) << late;
    OverlapPlatform next;
    const RunResult result = RunInDirectory(dir.path(), next, {"CALLER", "/PURGE", "30"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("Note: records left in \"" + kept +
                                 "\" by an earlier run that ended early were carried onto caller "
                                 "log \"CALLER\".\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(dir.Read("CALLER"), KeptPart() + held + late);
    EXPECT_FALSE(fs::exists(dir / kept));
  }
}

// The writer's name is the process's own choice: its terminal controls are shown, not sent.
TEST(CarryOverRunTest, AWriterHoldingTheReplacedLogIsNamedWithItsControlBytesShown) {
  char before[16] = {};
  ASSERT_EQ(prctl(PR_GET_NAME, before), 0);
  ASSERT_EQ(prctl(PR_SET_NAME, "\x1b[2J\x1b]0;pwn\x07"), 0);
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  HoldingWriterPlatform platform(dir / "CALLER", 4);
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
  ASSERT_EQ(prctl(PR_SET_NAME, before), 0);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("Note: \"^[[2J^[]0;pwn^G\" (process " + std::to_string(getpid()) +
                               ") still writes the replaced caller log \"CALLER\""),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.output.find('\x07'), std::string::npos);
}

// A BBS that appends three records to the log just before its rename, so that the carry writes
// them; `hold_error` fails the hold on other opens (0: the real one). It notes the fault
// injector's number of the carry's write.
class CarriedRecordsPlatform : public OverlapPlatform {
 public:
  CarriedRecordsPlatform(fs::path log, int hold_error) : log_(std::move(log)), hold_(hold_error) {}
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (from.ends_with("ZAVOLOG.TMP") && !renamed_) {
      AppendTo(log_, Records());
      renamed_ = true;
    }
    return OverlapPlatform::Rename(from, to, mode);
  }
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    if (renamed_ && carry_call < 0 && counter != nullptr) carry_call = counter->calls();
    return OverlapPlatform::Write(file, data, size);
  }
  dos::Status HoldOpens(dos::FileId file) override {
    return hold_ != 0 ? dos::Status::Error(hold_) : OverlapPlatform::HoldOpens(file);
  }
  static std::string Records() {
    return Record("01-15-92 (14:06)  FIRST CALLER WHILE ZAVO RAN") +
           Record("01-15-92 (14:07)  SECOND CALLER WHILE ZAVO RAN") +
           Record("01-15-92 (14:08)  THIRD CALLER WHILE ZAVO RAN");
  }

  const FaultInjectingPlatform* counter = nullptr;
  std::int64_t carry_call = -1;

 private:
  fs::path log_;
  int hold_;
  bool renamed_ = false;
};

struct CutCarryCase {
  std::string title;
  std::vector<std::string> arguments;
  FaultMode mode;  // kOnlyCallK: the disk is full; kCrashAtK: the run is killed
  int hold_error;
  bool taken_back;  // the failing run took its part back
};

void PrintTo(const CutCarryCase& c, std::ostream* os) { *os << c.title; }

class CarryOverCutShortTest : public ::testing::TestWithParam<CutCarryCase> {};

// The carry's write stops part way (70 bytes: a record and a bit, then a full disk or a kill).
// The failing run takes its part back while nobody else can have written; the next run carries
// exactly what is missing: each record once, none torn, the log on the grid.
TEST_P(CarryOverCutShortTest, TheNextRunCarriesExactlyWhatIsMissing) {
  const CutCarryCase& c = GetParam();
  const std::string log =
      DatedLog() + Records({"01-15-92 (11:00)  NEXT CALLER", "01-15-92 (12:00)  NOON CALLER"});
  const std::string kept = log.substr(3 * 64);
  std::int64_t carry_call = -1;
  {
    ScratchDir dir;
    dir.Write("CALLER", log);
    dir.Write("MOVE.CMD", kMoveCommandFile);
    CarriedRecordsPlatform writer(dir / "CALLER", c.hold_error);
    FaultInjectingPlatform counting(writer, FaultMode::kNone, 0);
    writer.counter = &counting;
    EXPECT_FALSE(RunUntilKilled(dir.path(), counting, c.arguments));
    carry_call = writer.carry_call;
    ASSERT_EQ(dir.Read("CALLER"), kept + CarriedRecordsPlatform::Records());
  }
  ASSERT_GT(carry_call, 0);
  ScratchDir dir;
  dir.Write("CALLER", log);
  dir.Write("MOVE.CMD", kMoveCommandFile);
  {
    CarriedRecordsPlatform writer(dir / "CALLER", c.hold_error);
    FaultInjectingPlatform faulty(writer, c.mode, carry_call);
    faulty.WritePartFirst(70);
    EXPECT_EQ(RunUntilKilled(dir.path(), faulty, c.arguments), c.mode == FaultMode::kCrashAtK);
    if (c.mode == FaultMode::kOnlyCallK) {
      EXPECT_NE(writer.output.find("Runtime error 101 at write"), std::string::npos)
          << writer.output;
    }
    EXPECT_EQ(faulty.first_fault().call, PlatformCall::kWrite);
  }
  const std::string part = CarriedRecordsPlatform::Records().substr(0, 70);
  EXPECT_EQ(dir.Read("CALLER"), kept + (c.taken_back ? "" : part));
  OverlapPlatform next;
  const RunResult result = RunInDirectory(dir.path(), next, c.arguments);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("by an earlier run that ended early were carried"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.Read("CALLER"), kept + CarriedRecordsPlatform::Records());
  EXPECT_TRUE(KeptNames(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CarryOverCutShortTest,
    ::testing::Values(
        CutCarryCase{"PurgeFullDisk", {"CALLER", "/PURGE", "30"}, FaultMode::kOnlyCallK, 0, true},
        CutCarryCase{"PurgeFullDiskNoHold",
                     {"CALLER", "/PURGE", "30"},
                     FaultMode::kOnlyCallK,
                     ENOTSUP,
                     false},
        CutCarryCase{"PurgeKilled", {"CALLER", "/PURGE", "30"}, FaultMode::kCrashAtK, 0, false},
        CutCarryCase{
            "MoveFullDisk", {"CALLER", "/MOVE", "30", "MOVE.CMD"}, FaultMode::kOnlyCallK, 0, true},
        CutCarryCase{"MoveFullDiskNoHold",
                     {"CALLER", "/MOVE", "30", "MOVE.CMD"},
                     FaultMode::kOnlyCallK,
                     ENOTSUP,
                     false},
        CutCarryCase{
            "MoveKilled", {"CALLER", "/MOVE", "30", "MOVE.CMD"}, FaultMode::kCrashAtK, 0, false}),
    [](const ::testing::TestParamInfo<CutCarryCase>& info) { return info.param.title; });

// The automatic repair replaces the log, and a record of another width reaches the old log in
// the rename window: the carried record puts the log off the grid again, /FIX is passed over,
// and a note before the usage text says why.
TEST(CarryOverRunTest,
     ARecordOffTheGridCarriedAfterTheRepairPassesFixOverAndSaysThatAnotherProgramWrote) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5) + "short\r\n");
  const std::string off_width = "01-15-92 (14:06)  A CALLER\r\n";
  OverlapPlatform platform(Hook::kRename, 1, [&] { AppendTo(dir / "CALLER", off_width); });
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find("No valid options specified on command line.\nNote: /FIX was "
                               "passed over: caller log \"CALLER\" is off the 64-byte grid again "
                               "after the automatic repair, since another program wrote " +
                               std::to_string(off_width.size()) + " bytes to it during the run.\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.Read("CALLER"), NumberedLog(5) + Record("short") + off_width);
}

}  // namespace
}  // namespace zavo::testing
