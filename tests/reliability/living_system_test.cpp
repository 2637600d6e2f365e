// The log among other programs, each overlap forced at a chosen call of the run: a second ZAVO
// run in the same directory or on the same log, a BBS appending a record just before the
// rename, a program holding the log open, a temporary file replaced behind the run's back, and
// the log's owner and mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_program.h"
#include "support/fault_injection.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

// The host platform with a fixed clock and a monotonic clock that Pause moves on, so that a
// wait for a lock runs its whole bound at once; `hook` runs once, before call `number` of kind
// `at`.
class OverlapPlatform : public TestPlatform {
 public:
  enum class Hook { kNever, kRead, kWrite, kRename, kFindWriters, kPause, kHoldOpens, kTryLock };

  explicit OverlapPlatform(Hook at = Hook::kNever, int number = 1, std::function<void()> hook = {})
      : at_(at), number_(number), hook_(std::move(hook)) {
    fixed_now = At(1992, 1, 15, 14, 5);
    environment = std::vector<std::string>{"COMSPEC=/bin/sh"};
  }

  dos::Status Read(dos::FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    Before(Hook::kRead);
    return TestPlatform::Read(file, buffer, size, got);
  }
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    Before(Hook::kWrite);
    return TestPlatform::Write(file, data, size);
  }
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    Before(Hook::kRename);
    return TestPlatform::Rename(from, to, mode);
  }
  dos::Status FindWriters(dos::FileId file, bool* found) override {
    Before(Hook::kFindWriters);
    return TestPlatform::FindWriters(file, found);
  }
  void Pause(std::int64_t millis) override {
    Before(Hook::kPause);
    millis_ += millis;
  }
  dos::Status HoldOpens(dos::FileId file) override {
    Before(Hook::kHoldOpens);
    return TestPlatform::HoldOpens(file);
  }
  dos::Status TryLock(dos::FileId file, bool* taken) override {
    Before(Hook::kTryLock);
    return TestPlatform::TryLock(file, taken);
  }
  std::int64_t MonotonicMillis() override { return millis_; }

 private:
  void Before(Hook at) {
    if (at != at_ || ++count_ != number_ || !hook_) return;
    hook_();
  }

  Hook at_;
  int number_;
  std::function<void()> hook_;
  int count_ = 0;
  std::int64_t millis_ = 0;
};

using Hook = OverlapPlatform::Hook;

std::string DatedLog() {
  return Records({"11-17-91 (10:00)  OLD CALLER", "   Minutes used: 5", "11-18-91 (10:00)  OLD",
                  "01-14-92 (10:00)  YOUNG CALLER", "   Minutes used: 7",
                  "01-15-92 (10:00)  LAST CALLER"});
}
std::string KeptPart() { return DatedLog().substr(3 * 64); }

// A log on the 64-byte grid that /FIX changes: one line too long, the next one too short.
std::string LongLineLog() {
  return NumberedLog(7) + std::string(63, 'L') + "\r\n" + std::string(61, 'S') + "\r\n";
}
std::string FixedLongLineLog() {
  return NumberedLog(7) + Record(std::string(63, 'L')) + Record(std::string(61, 'S'));
}

const std::string kMoveCommandFile = "true $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n";
const std::string kNewCall = Record("01-15-92 (14:06)  A CALLER WHILE ZAVO RAN");

void AppendTo(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << bytes;
}

// Runs a second program in `directory` while the first one is stopped at its hook.
RunResult SecondRun(const fs::path& directory, const std::vector<std::string>& arguments) {
  OverlapPlatform platform;
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  RunResult result;
  result.exit_code = driver::RunProgram(platform, arguments);
  fs::current_path(previous);
  result.output = platform.output;
  return result;
}

// Two nodes' logs beside an archive directory that both nodes' runs use as current directory.
struct Nodes {
  Nodes() {
    dir.Write("n1/CALLER", DatedLog());
    dir.Write("n2/CALLER", DatedLog());
    dir.Write("archive/KEEP", "");
    dir.Write("other/KEEP", "");
  }
  ScratchDir dir;
};

const std::string kDirectoryWait =
    "Waiting for another ZAVO run that uses the temporary files of the current directory...\n"
    "Error: another ZAVO run still uses the temporary files of the current directory after 10 "
    "minutes. Nothing done.\n";

TEST(SecondRun, InTheSameDirectoryWaitsAndGivesUpWithNothingDone) {
  Nodes nodes;
  RunResult second;
  OverlapPlatform first(Hook::kRead, 2, [&] {
    second = SecondRun(nodes.dir / "archive", {"../n2/CALLER", "/PURGE", "30"});
  });
  const RunResult result =
      RunInDirectory(nodes.dir / "archive", first, {"../n1/CALLER", "/PURGE", "30"});
  EXPECT_EQ(second.output, Banner() + kDirectoryWait + ExitLine(1));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(nodes.dir.Read("n2/CALLER"), DatedLog());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(nodes.dir.Read("n1/CALLER"), KeptPart());
  EXPECT_FALSE(nodes.dir.Exists("archive/ZAVOLOG.TMP"));
}

TEST(SecondRun, OnTheSameLogFromAnotherDirectoryWaitsAndGivesUp) {
  Nodes nodes;
  RunResult second;
  OverlapPlatform first(Hook::kRead, 2, [&] {
    second = SecondRun(nodes.dir / "other", {"../n1/CALLER", "/APPEND", "Backup", "done"});
  });
  const RunResult result =
      RunInDirectory(nodes.dir / "archive", first, {"../n1/CALLER", "/PURGE", "30"});
  EXPECT_EQ(second.output,
            Heading("../N1/CALLER") +
                "Waiting for another ZAVO run on caller log \"../N1/CALLER\"...\n" +
                "Error: another ZAVO run still works on caller log \"../N1/CALLER\" after 10 "
                "minutes. Nothing done.\n" +
                ExitLine(1));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(nodes.dir.Read("n1/CALLER"), KeptPart());
}

TEST(SecondRun, GoesAheadOnceTheLockIsFree) {
  ScratchDir dir;
  dir.Write("CALLER", LongLineLog());
  // Another run that holds the directory's lock file, and ends during the third pause without
  // removing it, as a killed run would: the file is taken over, and goes with this run's end.
  const int holder = open((dir / "ZAVOLCK").c_str(), O_RDONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  OverlapPlatform platform(Hook::kPause, 3, [holder] { close(holder); });
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_TRUE(result.output.starts_with(
      Banner() +
      "Waiting for another ZAVO run that uses the temporary files of the current directory...\n"
      "Processing caller log file"))
      << result.output;
  EXPECT_TRUE(result.output.ends_with(" Done.\n" + ExitLine(0))) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog());
  EXPECT_FALSE(dir.Exists("ZAVOLCK"));
}

struct CarryCase {
  std::string title;
  std::string log;
  std::vector<std::string> arguments;
  int rename_number;  // /MOVE renames the library log first
  std::string kept;
};

class RecordAppendedJustBeforeTheRename : public ::testing::TestWithParam<CarryCase> {};

TEST_P(RecordAppendedJustBeforeTheRename, IsCarriedOntoTheNewLog) {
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
    Operations, RecordAppendedJustBeforeTheRename,
    ::testing::Values(
        CarryCase{"Fix", LongLineLog(), {"CALLER", "/FIX"}, 1, FixedLongLineLog()},
        CarryCase{"Purge", DatedLog(), {"CALLER", "/PURGE", "30"}, 1, KeptPart()},
        CarryCase{"Move", DatedLog(), {"CALLER", "/MOVE", "30", "MOVE.CMD"}, 2, KeptPart()}),
    [](const ::testing::TestParamInfo<CarryCase>& info) { return info.param.title; });

// A writer that opens the log just before the rename and writes its record only afterwards,
// into the old log, which by then has no name; it lets go at the run's first pause.
class LateWriterPlatform : public OverlapPlatform {
 public:
  explicit LateWriterPlatform(std::filesystem::path log) : log_(std::move(log)) {}
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (writer_ == -1) writer_ = open(log_.c_str(), O_WRONLY | O_APPEND);
    return OverlapPlatform::Rename(from, to, mode);
  }
  void Pause(std::int64_t millis) override {
    if (writer_ >= 0) {
      EXPECT_EQ(write(writer_, kNewCall.data(), kNewCall.size()),
                static_cast<ssize_t>(kNewCall.size()));
      close(writer_);
      writer_ = -2;
    }
    OverlapPlatform::Pause(millis);
  }

 private:
  std::filesystem::path log_;
  int writer_ = -1;
};

TEST(RecordWrittenIntoTheOldLogAfterTheRename, IsCarriedOntoTheNewLog) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  LateWriterPlatform platform(dir / "CALLER");
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), KeptPart() + kNewCall);
}

// The new log holds off other opens from before its rename through the first round of the
// carry, through its own handle, and each later round again for the instant of its write; where
// opens cannot be held the carry appends through that same handle, never one opened by name.
class HoldingOpensPlatform : public LateWriterPlatform {
 public:
  HoldingOpensPlatform(std::filesystem::path log, int hold_error)
      : LateWriterPlatform(std::move(log)), hold_error_(hold_error) {}
  dos::Status HoldOpens(dos::FileId /*file*/) override {
    calls.push_back("hold");
    if (hold_error_ != 0) return dos::Status::Error(hold_error_);
    return dos::Status::Ok();
  }
  dos::Status ReleaseOpens(dos::FileId /*file*/) override {
    calls.push_back("release");
    return dos::Status::Ok();
  }
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    if (mode == dos::OpenMode::kAppend) calls.push_back("append");
    return LateWriterPlatform::Open(path, mode, file);
  }
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    calls.push_back("rename");
    return LateWriterPlatform::Rename(from, to, mode);
  }
  dos::Status Sync(dos::FileId file) override {
    calls.push_back("flush");
    return LateWriterPlatform::Sync(file);
  }
  std::vector<std::string> calls;

 private:
  int hold_error_;
};

TEST(RecordCarriedAfterTheRename, GoesThroughTheHeldNewLogBeforeOpensAreLetThrough) {
  struct Case {
    int hold_error;
    // From the hold on; after the log's rename the old log's second name records the round
    // before the write, and moves on past the flushed record after it.
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // The record arrives after the first round: the opens are let through after it, and the
      // round that carries the record holds them off again for its write.
      {0, {"hold", "rename", "release", "hold", "rename", "flush", "release", "rename"}},
      {ENOTSUP, {"hold", "rename", "hold", "rename", "flush", "rename"}},
      // Another open of the new log: the write waits briefly for a moment without it.
      {EAGAIN, {"hold", "rename", "hold", "hold", "hold", "hold",   "hold",  "hold",  "hold",
                "hold", "hold",   "hold", "hold", "hold", "hold",   "hold",  "hold",  "hold",
                "hold", "hold",   "hold", "hold", "hold", "rename", "flush", "rename"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    HoldingOpensPlatform platform(dir / "CALLER", c.hold_error);
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), KeptPart() + kNewCall) << c.hold_error;
    std::vector<std::string> from_hold;
    bool held = false;
    for (const std::string& call : platform.calls) {
      held = held || call == "hold";
      if (held) from_hold.push_back(call);
    }
    EXPECT_EQ(from_hold, c.calls) << c.hold_error;
  }
}

// A BBS that appends kNewCall to the log just before its rename, so that the carry writes it
// through the new log's handle that holds off other opens; BeforeHeldWrite runs before each
// write through that handle.
class HeldNewLogPlatform : public OverlapPlatform {
 public:
  explicit HeldNewLogPlatform(fs::path log) : log_(std::move(log)) {}
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (from.ends_with("ZAVOLOG.TMP")) AppendTo(log_, kNewCall);
    return OverlapPlatform::Rename(from, to, mode);
  }
  dos::Status HoldOpens(dos::FileId file) override {
    const dos::Status s = OverlapPlatform::HoldOpens(file);
    if (s.ok() && held_ < 0) held_ = file;
    return s;
  }
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    if (file == held_) BeforeHeldWrite();
    return OverlapPlatform::Write(file, data, size);
  }
  bool held() const { return held_ >= 0; }

 protected:
  virtual void BeforeHeldWrite() {}
  const fs::path log_;
  dos::FileId held_ = -1;
};

// With real processes: a program that opens the log while the record that reached the old log
// is carried (opening, seeking to the end, then writing) waits until the carry is done, and its
// record follows the carried one. It opens the log just before the carry writes the record.
class OpenerDuringCarryPlatform : public HeldNewLogPlatform {
 public:
  using HeldNewLogPlatform::HeldNewLogPlatform;
  // Waits for the opener; false when it did not end well.
  bool OpenerWrote() {
    if (opener_ < 0) return false;
    int status = 0;
    return waitpid(opener_, &status, 0) == opener_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  void BeforeHeldWrite() override {
    if (opener_ < 0) StartOpener();
  }
  // Forks the opener and returns once its open waits (the held handle is told so).
  void StartOpener() {
    opener_ = fork();
    if (opener_ == 0) {
      const int fd = open(log_.c_str(), O_WRONLY);
      const bool wrote = fd >= 0 && lseek(fd, 0, SEEK_END) >= 0 &&
                         write(fd, kOpenerCall.data(), kOpenerCall.size()) ==
                             static_cast<ssize_t>(kOpenerCall.size());
      _exit(wrote ? 0 : 1);
    }
    for (int tries = 0; tries < 10000 && fcntl(held_, F_GETLEASE) == F_WRLCK; ++tries) {
      usleep(1000);
    }
  }

 public:
  static inline const std::string kOpenerCall = Record("01-15-92 (14:07)  A CALLER WHO OPENED");

 private:
  pid_t opener_ = -1;
};

TEST(ProgramOpeningTheLogDuringTheCarry, WaitsAndWritesAfterTheCarriedRecord) {
  for (const char* operation : {"/PURGE", "/FIX"}) {
    const bool purge = std::string(operation) == "/PURGE";
    ScratchDir dir;
    dir.Write("CALLER", purge ? DatedLog() : LongLineLog());
    OpenerDuringCarryPlatform platform(dir / "CALLER");
    std::vector<std::string> arguments = {"CALLER", operation};
    if (purge) arguments.push_back("30");
    const RunResult result = RunInDirectory(dir.path(), platform, arguments);
    if (!platform.held()) GTEST_SKIP() << "this file system holds no opens";
    EXPECT_EQ(result.exit_code, 0) << result.output;
    ASSERT_TRUE(platform.OpenerWrote());
    const std::string kept = purge ? KeptPart() : FixedLongLineLog();
    EXPECT_EQ(dir.Read("CALLER"), kept + kNewCall + OpenerDuringCarryPlatform::kOpenerCall)
        << operation;
  }
}

// A record in flight: its first part is on disk when the run starts, the rest arrives while the
// run reads the log. It is held back from the pass and carried whole; a last line that does
// not grow is read as before.
TEST(RecordInFlight, IsCarriedWholeAndALastLineThatDoesNotGrowIsReadAsBefore) {
  const std::string first_part = "01-15-92 (14:06)  A CALLER WH";
  const std::string rest = kNewCall.substr(first_part.size());
  struct Case {
    std::vector<std::string> arguments;
    std::string log;
    bool grows;
    std::string result;
  };
  const std::vector<Case> cases = {
      {{"CALLER", "/FIX"}, LongLineLog(), true, FixedLongLineLog() + kNewCall},
      {{"CALLER", "/PURGE", "30"}, DatedLog(), true, KeptPart() + kNewCall},
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, DatedLog(), true, KeptPart() + kNewCall},
      {{"CALLER", "/FIX"}, LongLineLog(), false, FixedLongLineLog() + Record(first_part)},
      {{"CALLER", "/PURGE", "30"}, DatedLog(), false, KeptPart() + Record(first_part)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", c.log + first_part);
    dir.Write("MOVE.CMD", kMoveCommandFile);
    // Read 2 is the first of the pass (of the automatic repair for /PURGE and /MOVE, whose
    // log is off the grid).
    OverlapPlatform platform(Hook::kRead, 2, [&] {
      if (c.grows) AppendTo(dir / "CALLER", rest);
    });
    const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
    EXPECT_EQ(result.exit_code, 0) << c.arguments[1] << result.output;
    EXPECT_EQ(dir.Read("CALLER"), c.result) << c.arguments[1] << c.grows;
  }
}

// A record in flight whose writer holds the log open through its writes (as one that opens the
// log for each record does): though the log has not grown by the commit, the record is still
// held back, and carried whole once the writer has written the rest and let go (before the
// writer check of the replacement). Without a writer the unterminated last line is read as
// before.
TEST(RecordInFlight, IsHeldBackWhileItsWriterHoldsTheLog) {
  const std::string first_part = "01-15-92 (14:06)  A CALLER WH";
  for (const bool writing : {true, false}) {
    ScratchDir dir;
    dir.Write("CALLER", LongLineLog() + first_part);
    int writer = writing ? open((dir / "CALLER").c_str(), O_WRONLY | O_APPEND) : -1;
    OverlapPlatform platform(Hook::kFindWriters, 2, [&] {
      if (writer < 0) return;
      const std::string rest = kNewCall.substr(first_part.size());
      EXPECT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
      close(writer);
    });
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog() + (writing ? kNewCall : Record(first_part)))
        << writing;
  }
}

// /SPLIT leaves out an unterminated last record while a writer holds the log (it may still be
// writing it), so that the split files are the start of the log; without a writer it splits
// the last line as any other.
TEST(RecordInFlight, IsNotSplitWhileItsWriterHoldsTheLog) {
  const std::string in_flight(64, 'P');  // on the grid, but without its line end yet
  for (const bool writing : {true, false}) {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(8) + in_flight);
    const int writer = writing ? open((dir / "CALLER").c_str(), O_WRONLY | O_APPEND) : -1;
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/SPLIT"});
    if (writer >= 0) close(writer);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dir.Read("CALLER.1") + dir.Read("CALLER.2"),
              NumberedLog(8) + (writing ? "" : in_flight + "\r\n"))
        << writing;
  }
}

// A write sets the log's time before its size: a check that sees the new time with the old
// size (forced here until the run's next pause, at which the record arrives) looks again, and
// carries the record instead of refusing the log.
class WriteUnderWayPlatform : public OverlapPlatform {
 public:
  explicit WriteUnderWayPlatform(fs::path log) : log_(std::move(log)) {}
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    if (!arrived_) under_way_ = true;
    return OverlapPlatform::Write(file, data, size);
  }
  dos::Status StatPath(std::string_view path, dos::FileInfo* info) override {
    const dos::Status s = OverlapPlatform::StatPath(path, info);
    if (under_way_ && fs::path(path).filename() == log_.filename()) info->modified_ns += 1;
    return s;
  }
  void Pause(std::int64_t millis) override {
    if (under_way_) {
      AppendTo(log_, kNewCall);
      under_way_ = false;
      arrived_ = true;
    }
    OverlapPlatform::Pause(millis);
  }

 private:
  fs::path log_;
  bool under_way_ = false;
  bool arrived_ = false;
};

TEST(WriteUnderWay, AtTheChangeCheckIsAGrowingLog) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"CALLER", "/PURGE", "30"},
        std::vector<std::string>{"CALLER", "/MOVE", "30", "MOVE.CMD"}}) {
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    dir.Write("MOVE.CMD", kMoveCommandFile);
    WriteUnderWayPlatform platform(dir / "CALLER");
    const RunResult result = RunInDirectory(dir.path(), platform, arguments);
    EXPECT_EQ(result.exit_code, 0) << arguments[1] << result.output;
    EXPECT_EQ(dir.Read("CALLER"), KeptPart() + kNewCall) << arguments[1];
  }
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

TEST(RecordWrittenIntoTheOldLogInTwoWrites, IsCarriedWholeInOneWrite) {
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

TEST(WriterHoldingTheReplacedLog, IsCarriedWhileItHoldsItUpToTheBoundAndNamed) {
  const std::string held = Record("01-15-92 (14:01)  HELD") + Record("01-15-92 (14:02)  HELD") +
                           Record("01-15-92 (14:03)  HELD");
  const std::string name = "\"" + std::string(program_invocation_short_name).substr(0, 15) +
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
TEST(WriterHoldingTheReplacedLog, IsNamedWithItsControlBytesShown) {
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

// A run that ends at a chosen call of its replacement of the log, as a killed process ends: the
// platform throws there, and after that every call goes through, so that the handles close. A
// writer that opened the log before the rename writes a record into the old log just after it.
class EndingAfterRenamePlatform : public OverlapPlatform {
 public:
  enum class End { kAtRename, kAfterRename };
  EndingAfterRenamePlatform(std::filesystem::path log, End end) : log_(std::move(log)), end_(end) {}
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (ended_ || to.find("CALLER") == std::string_view::npos) {
      return OverlapPlatform::Rename(from, to, mode);
    }
    ended_ = true;
    if (end_ == End::kAtRename) throw SimulatedCrash{0};
    const int writer = open(log_.c_str(), O_WRONLY | O_APPEND);
    const dos::Status s = OverlapPlatform::Rename(from, to, mode);
    EXPECT_EQ(write(writer, kNewCall.data(), kNewCall.size()),
              static_cast<ssize_t>(kNewCall.size()));
    close(writer);
    armed_ = true;
    return s;
  }
  dos::Status FindWriters(dos::FileId file, bool* found) override {
    if (armed_) {
      armed_ = false;
      throw SimulatedCrash{0};
    }
    return OverlapPlatform::FindWriters(file, found);
  }

 private:
  std::filesystem::path log_;
  End end_;
  bool ended_ = false;
  bool armed_ = false;
};

// The second names beside the log in `dir`.
std::vector<std::string> KeptNames(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ZAVOREC.")) names.push_back(name);
  }
  return names;
}

TEST(SecondNameNoRunLeft, IsNeitherCarriedNorRemoved) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  dir.Write("OTHER", kNewCall);
  fs::create_symlink("OTHER", dir / "ZAVOREC.0.CALLER");
  OverlapPlatform platform;
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.find("records left in"), std::string::npos) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), DatedLog());
  EXPECT_TRUE(fs::is_symlink(dir / "ZAVOREC.0.CALLER"));
  EXPECT_EQ(dir.Read("OTHER"), kNewCall);
}

TEST(RunEndedAroundTheRename, LeavesNoRecordInItsHandleAloneAndTheNextRunCarriesIt) {
  using End = EndingAfterRenamePlatform::End;
  for (const End end : {End::kAtRename, End::kAfterRename}) {
    const bool renamed = end == End::kAfterRename;
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    {
      EndingAfterRenamePlatform platform(dir / "CALLER", end);
      EXPECT_THROW(RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"}),
                   SimulatedCrash);
    }
    EXPECT_EQ(dir.Read("CALLER"), renamed ? KeptPart() : DatedLog());
    const std::vector<std::string> kept = KeptNames(dir);
    ASSERT_EQ(kept.size(), 1u);
    OverlapPlatform next;
    // Its own work is beside the point (a log of four records is too small to maintain).
    const RunResult result = RunInDirectory(dir.path(), next, {"CALLER", "/FIX"});
    const std::string note = "Note: records left in \"" + kept[0] +
                             "\" by an earlier run that ended early were carried onto caller "
                             "log \"CALLER\".\n";
    EXPECT_EQ(result.output.find(note) != std::string::npos, renamed) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), renamed ? KeptPart() + kNewCall : DatedLog());
    EXPECT_TRUE(KeptNames(dir).empty());
  }
}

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

// Runs `arguments` in `directory` through `platform` until it ends or is killed (SimulatedCrash);
// whether it was killed.
bool RunUntilKilled(const fs::path& directory, dos::Platform& platform,
                    const std::vector<std::string>& arguments) {
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  bool killed = false;
  try {
    driver::RunProgram(platform, arguments);
  } catch (const SimulatedCrash&) {
    killed = true;
  }
  fs::current_path(previous);
  return killed;
}

struct KilledRunCase {
  std::string title;
  std::vector<std::string> arguments;
  bool into_new_log;  // the BBS also writes the new log during the carry
};

void PrintTo(const KilledRunCase& c, std::ostream* os) { *os << c.title; }

class RunKilledAtEachCall : public ::testing::TestWithParam<KilledRunCase> {};

// Killed at each of its calls in turn while a BBS appends around the rename, then run again: each
// record is in the log once, the moved calls are in the library log once, and nothing the runs
// keep for each other is left.
TEST_P(RunKilledAtEachCall, LosesNothingAndTheNextRunDoublesNothing) {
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
    Operations, RunKilledAtEachCall,
    ::testing::Values(
        KilledRunCase{"Purge", {"CALLER", "/PURGE", "30"}, false},
        KilledRunCase{"PurgeWithAWriterOnTheNewLog", {"CALLER", "/PURGE", "30"}, true},
        KilledRunCase{"Move", {"CALLER", "/MOVE", "30", "MOVE.CMD"}, false},
        KilledRunCase{"MoveWithAWriterOnTheNewLog", {"CALLER", "/MOVE", "30", "MOVE.CMD"}, true}),
    [](const ::testing::TestParamInfo<KilledRunCase>& info) { return info.param.title; });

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

class CarryCutShort : public ::testing::TestWithParam<CutCarryCase> {};

// The carry's write stops part way (70 bytes: a record and a bit, then a full disk or a kill).
// The failing run takes its part back while nobody else can have written; the next run carries
// exactly what is missing: each record once, none torn, the log on the grid.
TEST_P(CarryCutShort, TheNextRunCarriesExactlyWhatIsMissing) {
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
    Operations, CarryCutShort,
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

// A BBS that writes each record in two writes on one open: it opens the log and writes the
// first half just before the carry of an earlier run's records opens the log, and the second
// half (then closes) at the run's next pause.
class HalfRecordPlatform : public OverlapPlatform {
 public:
  explicit HalfRecordPlatform(fs::path log) : log_(std::move(log)) {}
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    if (mode == dos::OpenMode::kAppend && writer_ == -1) {
      writer_ = open(log_.c_str(), O_WRONLY | O_APPEND);
      EXPECT_EQ(write(writer_, kRecord.data(), kHalf), static_cast<ssize_t>(kHalf));
    }
    return OverlapPlatform::Open(path, mode, file);
  }
  void Pause(std::int64_t millis) override {
    if (writer_ >= 0) {
      EXPECT_EQ(write(writer_, kRecord.data() + kHalf, kRecord.size() - kHalf),
                static_cast<ssize_t>(kRecord.size() - kHalf));
      close(writer_);
      writer_ = -2;
    }
    OverlapPlatform::Pause(millis);
  }
  static inline const std::string kRecord = Record("01-15-92 (14:09)  A CALLER IN TWO WRITES");
  static constexpr std::size_t kHalf = 30;

 private:
  fs::path log_;
  int writer_ = -1;
};

TEST(EarlierCarry, WaitsForARecordBeingWrittenAndWritesWholeRecords) {
  ScratchDir dir;
  dir.Write("CALLER", FixedLongLineLog());
  // What a run killed during its carry left: the old log, whose last record is not carried yet.
  dir.Write("ZAVOREC." + std::to_string(LongLineLog().size()) + ".CALLER",
            LongLineLog() + kNewCall);
  HalfRecordPlatform platform(dir / "CALLER");
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog() + HalfRecordPlatform::kRecord + kNewCall);
  EXPECT_TRUE(KeptNames(dir).empty());
}

// Another file that the owner of the log keeps beside it, which no run made: what the earlier
// carry must never put into the log, whatever name it finds there.
const std::string kSecret = std::string(LongLineLog().size(), 'x') + "TOP SECRET\r\n";
std::string SecondNameOfLongLineLog() {
  return "ZAVOREC." + std::to_string(LongLineLog().size()) + ".CALLER";
}

// Runs `swap` once, in the instant before the run's first open of a file named `name` in `mode`.
class SwapAtOpenPlatform : public OverlapPlatform {
 public:
  SwapAtOpenPlatform(std::string name, dos::OpenMode mode, std::function<void()> swap)
      : name_(std::move(name)), mode_(mode), swap_(std::move(swap)) {}
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    if (swap_ && mode == mode_ && fs::path(path).filename() == name_) {
      std::exchange(swap_, nullptr)();
    }
    return OverlapPlatform::Open(path, mode, file);
  }

 private:
  std::string name_;
  dos::OpenMode mode_;
  std::function<void()> swap_;
};

TEST(EarlierCarry, CarriesNoOtherFileThroughAnotherUsersSecondName) {
  enum class Plant { kSwappedForALinkAtTheOpen, kHardLink };
  for (const Plant plant : {Plant::kSwappedForALinkAtTheOpen, Plant::kHardLink}) {
    ScratchDir dir;
    dir.Write("CALLER", FixedLongLineLog());
    dir.Write("SECRET", kSecret);
    const fs::path name = dir / SecondNameOfLongLineLog();
    if (plant == Plant::kHardLink) {
      fs::create_hard_link(dir / "SECRET", name);
    } else {
      dir.Write(SecondNameOfLongLineLog(), LongLineLog() + kNewCall);
    }
    // A plain file at the check, a symbolic link to SECRET at the open.
    SwapAtOpenPlatform swapping(SecondNameOfLongLineLog(), dos::OpenMode::kRead, [&] {
      fs::remove(name);
      fs::create_symlink("SECRET", name);
    });
    OverlapPlatform plain;
    OverlapPlatform& platform = plant == Plant::kHardLink ? plain : swapping;
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dir.Read("CALLER").find("SECRET"), std::string::npos) << result.output;
    EXPECT_EQ(dir.Read("SECRET"), kSecret);
    EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << "a name no run made is left";
  }
}

TEST(EarlierCarry, AppendsOnlyToTheLogItChecked) {
  for (const bool swapped : {false, true}) {
    ScratchDir dir;
    dir.Write("CALLER", FixedLongLineLog());
    dir.Write(SecondNameOfLongLineLog(), LongLineLog() + kNewCall);
    dir.Write("CRONTAB", FixedLongLineLog());  // another file of the log's owner
    // The log's name turned to CRONTAB after the check, in the instant before the carry opens it.
    SwapAtOpenPlatform platform("CALLER", dos::OpenMode::kAppend, [&] {
      if (swapped) fs::rename(dir / "CRONTAB", dir / "CALLER");
    });
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog() + (swapped ? "" : kNewCall)) << result.output;
  }
}

// "<device> <inode>" of `file`, links followed.
std::string IdentityOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
}

// Points the directory link `link` at `target` in the instant after the run opens the library
// log `library` by its name (to compare it with the log).
class FlippedLibraryLinkPlatform : public OverlapPlatform {
 public:
  FlippedLibraryLinkPlatform(fs::path library, fs::path link, fs::path target)
      : library_(std::move(library)), link_(std::move(link)), target_(std::move(target)) {}
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    const dos::Status opened = OverlapPlatform::Open(path, mode, file);
    if (!flipped_ && fs::path(path) == library_) {
      flipped_ = true;
      fs::remove(link_);
      fs::create_directory_symlink(target_, link_);
    }
    return opened;
  }

 private:
  fs::path library_;
  fs::path link_;
  fs::path target_;
  bool flipped_ = false;
};

TEST(EarlierMove, RemovesALibraryLogOnlyInTheDirectoryItsRecordShows) {
  enum class Case { kControl, kLinkTurnedBefore, kLinkTurnedAtTheCheck, kRecordWithoutDirectory };
  for (const Case c : {Case::kControl, Case::kLinkTurnedBefore, Case::kLinkTurnedAtTheCheck,
                       Case::kRecordWithoutDirectory}) {
    const std::string where = "case " + std::to_string(static_cast<int>(c)) + ": ";
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "other");  // another user's directory, with a file of that name
    dir.Write("real/LIB.LOG", DatedLog().substr(0, 128));
    fs::create_directory_symlink(dir / "real", dir / "link");
    const fs::path library = dir / "link" / "LIB.LOG";
    // What a run that placed the library log through the link recorded before it ended.
    const std::string directory =
        c == Case::kRecordWithoutDirectory ? "" : " " + IdentityOf(dir / "real");
    dir.Write("ZAVOLIB.CALLER",
              IdentityOf(dir / "real/LIB.LOG") + directory + "\n" + library.string() + "\n");
    dir.Write("other/LIB.LOG", DatedLog().substr(0, 128));
    if (c == Case::kLinkTurnedBefore) {
      fs::remove(dir / "link");
      fs::create_directory_symlink(dir / "other", dir / "link");
    }
    FlippedLibraryLinkPlatform flipping(library, dir / "link", dir / "other");
    OverlapPlatform plain;
    OverlapPlatform& platform = c == Case::kLinkTurnedAtTheCheck ? flipping : plain;
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.exit_code, 0) << where << result.output;
    ASSERT_TRUE(fs::exists(dir / "other/LIB.LOG")) << where << result.output;
    EXPECT_EQ(dir.Read("other/LIB.LOG"), DatedLog().substr(0, 128)) << where;
    EXPECT_EQ(fs::exists(dir / "real/LIB.LOG"), c != Case::kControl) << where << result.output;
    const std::string left = "Note: library log \"" + library.string() +
                             "\" is left as it is: the record of an earlier run does not show "
                             "its directory.\n";
    EXPECT_EQ(result.output.find(left) != std::string::npos, c == Case::kRecordWithoutDirectory)
        << where << result.output;
  }
}

// A run stopped while it holds off other opens of the new log: the kernel lets a waiting BBS
// through after its lease-break time, and the BBS appends a record to the new log before the
// resumed run's carry writes (forced here: the hold ends and the BBS writes just before the
// carry's write).
class LeaseBrokenPlatform : public HeldNewLogPlatform {
 public:
  using HeldNewLogPlatform::HeldNewLogPlatform;
  static inline const std::string kBbsCall = Record("01-15-92 (14:07)  A CALLER AFTER THE BREAK");
  bool broken = false;

 private:
  void BeforeHeldWrite() override {
    if (broken) return;
    (void)OverlapPlatform::ReleaseOpens(held_);
    AppendTo(log_, kBbsCall);
    broken = true;
  }
};

TEST(RunStoppedWhileItHoldsOpens, WritesItsCarryAfterWhatTheBbsWroteMeanwhile) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  LeaseBrokenPlatform platform(dir / "CALLER");
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
  if (!platform.broken) GTEST_SKIP() << "this file system holds no opens";
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), KeptPart() + LeaseBrokenPlatform::kBbsCall + kNewCall);
}

// The automatic repair replaces the log, and a record of another width reaches the old log in
// the rename window: the carried record puts the log off the grid again, /FIX is passed over,
// and a note before the usage text says why.
TEST(FixPassedOver, AfterTheRepairSaysThatAnotherProgramWrote) {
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

// /MOVE killed after the log's replacement, before its archive command: the next run names the
// library log it left, as not archived, and leaves it as it is.
TEST(MoveKilledBeforeTheArchiver, LeavesALibraryLogThatTheNextRunNames) {
  const std::string log =
      DatedLog() + Records({"01-15-92 (11:00)  NEXT CALLER", "01-15-92 (12:00)  NOON CALLER"});
  const std::vector<std::string> move = {"CALLER", "/MOVE", "30", "MOVE.CMD"};
  std::int64_t archiver = 0;
  {
    ScratchDir dir;
    dir.Write("CALLER", log);
    dir.Write("MOVE.CMD", kMoveCommandFile);
    OverlapPlatform platform;
    FaultInjectingPlatform counting(platform, FaultMode::kNone, 0);
    EXPECT_FALSE(RunUntilKilled(dir.path(), counting, move));
    const std::vector<PlatformCall>& trace = counting.trace();
    archiver = std::find(trace.begin(), trace.end(), PlatformCall::kRunCommand) - trace.begin() + 1;
    ASSERT_LE(archiver, static_cast<std::int64_t>(trace.size()));
  }
  ScratchDir dir;
  dir.Write("CALLER", log);
  dir.Write("MOVE.CMD", kMoveCommandFile);
  {
    OverlapPlatform platform;
    FaultInjectingPlatform killed(platform, FaultMode::kCrashAtK, archiver);
    EXPECT_TRUE(RunUntilKilled(dir.path(), killed, move));
  }
  EXPECT_EQ(dir.Read("CALLER"), log.substr(3 * 64));
  OverlapPlatform next;
  const RunResult result = RunInDirectory(dir.path(), next, {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::string note = "Note: library log \"" + (dir / "LIB111791.LOG").string() +
                           "\" is not archived: an earlier run that ended early made it, and its "
                           "archive command did not finish; it is left as it is.\n";
  EXPECT_NE(result.output.find(note), std::string::npos) << result.output;
  EXPECT_EQ(dir.Read("LIB111791.LOG"), log.substr(0, 3 * 64));
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("ZAVO")) << entry.path();
  }
  // Said once: the run after that says nothing more.
  OverlapPlatform after;
  const RunResult later = RunInDirectory(dir.path(), after, {"CALLER", "/FIX"});
  EXPECT_EQ(later.output.find("is not archived"), std::string::npos) << later.output;
}

// The old log that an earlier run left ends inside a record whose writer still holds it: the
// next run gives it a moment to finish the record (it does at the run's first pause), and
// carries the record whole, at once.
class FinishingWriterPlatform : public OverlapPlatform {
 public:
  FinishingWriterPlatform(int writer, std::string rest) : writer_(writer), rest_(std::move(rest)) {}
  void Pause(std::int64_t millis) override {
    if (writer_ >= 0) {
      EXPECT_EQ(write(writer_, rest_.data(), rest_.size()), static_cast<ssize_t>(rest_.size()));
      close(writer_);
      writer_ = -1;
    }
    OverlapPlatform::Pause(millis);
  }

 private:
  int writer_;
  std::string rest_;
};

TEST(EarlierCarry, GivesARecordInFlightInTheOldLogAMomentToEnd) {
  ScratchDir dir;
  dir.Write("CALLER", FixedLongLineLog());
  const std::string kept = "ZAVOREC." + std::to_string(LongLineLog().size()) + ".CALLER";
  dir.Write(kept, LongLineLog() + kNewCall);
  const int writer = open((dir / kept).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string record = HalfRecordPlatform::kRecord;
  ASSERT_EQ(write(writer, record.data(), 30), 30);
  FinishingWriterPlatform platform(writer, record.substr(30));
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog() + kNewCall + record);
  EXPECT_TRUE(KeptNames(dir).empty());
}

struct WriterCase {
  std::string title;
  std::string log;
  std::vector<std::string> arguments;
  std::string tail;
  int exit_code;
};

class LogHeldOpenForWriting : public ::testing::TestWithParam<WriterCase> {};

// The writer is this test program itself: the note names it.
std::string HeldOpenNote() {
  return "Note: caller log \"CALLER\" could not be replaced: \"zavo_tests\" (process " +
         std::to_string(getpid()) + ") holds it open for writing.\n";
}

TEST_P(LogHeldOpenForWriting, IsNotReplacedAndNothingIsLost) {
  const WriterCase& c = GetParam();
  ScratchDir dir;
  dir.Write("CALLER", c.log);
  dir.Write("MOVE.CMD", kMoveCommandFile);
  int writer = -1;
  OverlapPlatform platform(Hook::kRead, 1,
                           [&] { writer = open((dir / "CALLER").c_str(), O_WRONLY | O_APPEND); });
  const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
  ASSERT_GE(writer, 0);
  // What the writer writes after the run still reaches the log.
  ASSERT_EQ(write(writer, kNewCall.data(), kNewCall.size()), static_cast<ssize_t>(kNewCall.size()));
  close(writer);
  EXPECT_TRUE(result.output.ends_with(c.tail)) << result.output;
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(dir.Read("CALLER"), c.log + kNewCall);
  for (const char* name : {"MOVELOG.TMP", "LIB111791.LOG"}) {
    EXPECT_FALSE(dir.Exists(name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LogHeldOpenForWriting,
    ::testing::Values(WriterCase{"Fix",
                                 LongLineLog(),
                                 {"CALLER", "/FIX"},
                                 "Warning: could not delete old caller log \"CALLER\".\n"
                                 "Warning: could not rename temp caller log to \"CALLER\".\n" +
                                     HeldOpenNote() + " Done.\n" + ExitLine(1),
                                 1},
                      WriterCase{"Purge",
                                 DatedLog(),
                                 {"CALLER", "/PURGE", "30"},
                                 "Runtime error 5 at delete CALLER.\n" + HeldOpenNote(),
                                 5},
                      WriterCase{"Move",
                                 DatedLog(),
                                 {"CALLER", "/MOVE", "30", "MOVE.CMD"},
                                 "Runtime error 5 at delete CALLER.\n" + HeldOpenNote(),
                                 5}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return info.param.title; });

TEST(LogHeldOpenForReading, IsReplacedAndTheReaderKeepsWhatItHad) {
  ScratchDir dir;
  dir.Write("CALLER", LongLineLog());
  const int reader = open((dir / "CALLER").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  OverlapPlatform platform;
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog());
  std::string seen(LongLineLog().size() + 1, '\0');
  EXPECT_EQ(read(reader, seen.data(), seen.size()), static_cast<ssize_t>(LongLineLog().size()));
  seen.resize(LongLineLog().size());
  EXPECT_EQ(seen, LongLineLog());
  close(reader);
}

TEST(TemporaryFile, ReplacedBeforeTheRenameIsNotPutInPlace) {
  ScratchDir dir;
  dir.Write("CALLER", LongLineLog());
  OverlapPlatform platform(Hook::kFindWriters, 1, [&] {
    fs::remove(dir / "ZAVOLOG.TMP");
    dir.Write("ZAVOLOG.TMP", "SOMEBODY ELSE'S FILE\r\n");
  });
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
  EXPECT_TRUE(result.output.ends_with(
      "Error: temporary file \"ZAVOLOG.TMP\" was replaced by another program before it was put "
      "in place. Nothing done.\n" +
      ExitLine(1)))
      << result.output;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.Read("CALLER"), LongLineLog());
  EXPECT_EQ(dir.Read("ZAVOLOG.TMP"), "SOMEBODY ELSE'S FILE\r\n");
}

// A writer that has the log open all along, as a node does for a call: /APPEND cannot hold off
// its writes, and appends beside it. (A writer that opens the log while /APPEND writes waits
// until the entry is written: see below.)
class WriterHoldingTheLog {
 public:
  explicit WriterHoldingTheLog(const fs::path& log) : fd_(open(log.c_str(), O_WRONLY | O_APPEND)) {}
  ~WriterHoldingTheLog() { close(fd_); }
  void Write(const std::string& bytes) {
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fd_;
};

TEST(Append, WritesAtTheEndOfTheFileAsItIsWhenItWrites) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5));
  WriterHoldingTheLog writer(dir / "CALLER");
  OverlapPlatform platform(Hook::kWrite, 1, [&] { writer.Write(kNewCall); });
  const RunResult result =
      RunInDirectory(dir.path(), platform, {"CALLER", "/APPEND", "Backup", "done"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"),
            NumberedLog(5) + kNewCall + Record("01-15-92 (14:05)  ZAVO: Backup done"));
}

// The flush of /APPEND fails (a full disk) after another program appended a record before or
// after the entry, or none did: the entry is taken back only where nothing follows it.
class FailedFlushPlatform : public OverlapPlatform {
 public:
  FailedFlushPlatform(Hook at, std::function<void()> hook, std::function<void()> at_flush)
      : OverlapPlatform(at, 1, std::move(hook)), at_flush_(std::move(at_flush)) {}
  dos::Status Sync(dos::FileId /*file*/) override {
    if (at_flush_) at_flush_();
    return dos::Status::Error(ENOSPC);
  }

 private:
  std::function<void()> at_flush_;
};

TEST(Append, FailingAfterItWroteTakesBackOnlyAnEntryNothingFollows) {
  const std::string entry = Record("01-15-92 (14:05)  ZAVO: Backup done");
  const std::string note =
      "Note: the entry stays in caller log \"CALLER\": another program wrote to the log after "
      "it.\n";
  struct Case {
    std::string title;
    bool record_before_entry;
    bool record_after_entry;
    std::string log;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"no other record", false, false, NumberedLog(5), ""},
      {"a record before the entry", true, false, NumberedLog(5) + kNewCall, ""},
      {"a record after the entry", false, true, NumberedLog(5) + entry + kNewCall, note},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(5));
    WriterHoldingTheLog writer(dir / "CALLER");
    const auto append = [&] { writer.Write(kNewCall); };
    FailedFlushPlatform platform(c.record_before_entry ? Hook::kWrite : Hook::kNever, append,
                                 c.record_after_entry ? append : std::function<void()>());
    const RunResult result =
        RunInDirectory(dir.path(), platform, {"CALLER", "/APPEND", "Backup", "done"});
    EXPECT_TRUE(result.output.ends_with(c.note + "Runtime error 101 at flush CALLER.\n"))
        << c.title << result.output;
    EXPECT_EQ(result.exit_code, 101) << c.title;
    EXPECT_EQ(dir.Read("CALLER"), c.log) << c.title;
  }
}

// A writer that opens the log for each record and writes it in two writes is between them when
// /APPEND would write (its first part at /APPEND's first try to hold off opens, the rest at the
// pause after it): /APPEND waits until no program has the log open and writes while it holds off
// other opens, so the entry follows the whole record. A program that opens the log meanwhile
// (a real process) waits, and its record follows the entry. Where opens cannot be held,
// /APPEND still waits while the log ends inside the record.
class TwoWriteWriterPlatform : public OverlapPlatform {
 public:
  TwoWriteWriterPlatform(fs::path log, int hold_error)
      : log_(std::move(log)), hold_error_(hold_error) {}
  dos::Status HoldOpens(dos::FileId file) override {
    if (writer_ == -1) {
      writer_ = open(log_.c_str(), O_WRONLY | O_APPEND);
      WritePart(kNewCall.substr(0, 20));
    }
    if (hold_error_ != 0) return dos::Status::Error(hold_error_);
    const dos::Status s = OverlapPlatform::HoldOpens(file);
    if (s.ok()) held_ = file;
    return s;
  }
  void Pause(std::int64_t millis) override {
    if (writer_ >= 0) {
      WritePart(kNewCall.substr(20));
      close(writer_);
      writer_ = -2;
    }
    OverlapPlatform::Pause(millis);
  }
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    if (held_ >= 0 && opener_ < 0) StartOpener();
    return OverlapPlatform::Write(file, data, size);
  }
  // Waits for the opener; false when it did not end well.
  bool OpenerWrote() {
    int status = 0;
    return opener_ > 0 && waitpid(opener_, &status, 0) == opener_ && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
  bool held() const { return held_ >= 0; }
  static inline const std::string kNextCall = Record("01-15-92 (14:07)  THE NEXT CALLER");

 private:
  void WritePart(const std::string& part) {
    EXPECT_EQ(write(writer_, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  }
  // Forks the opener and returns once its open waits (the held handle is told so).
  void StartOpener() {
    opener_ = fork();
    if (opener_ == 0) {
      const int fd = open(log_.c_str(), O_WRONLY | O_APPEND);
      const bool wrote = fd >= 0 && write(fd, kNextCall.data(), kNextCall.size()) ==
                                        static_cast<ssize_t>(kNextCall.size());
      _exit(wrote ? 0 : 1);
    }
    for (int tries = 0; tries < 10000 && fcntl(held_, F_GETLEASE) == F_WRLCK; ++tries) {
      usleep(1000);
    }
  }

  fs::path log_;
  int hold_error_;
  int writer_ = -1;
  dos::FileId held_ = -1;
  pid_t opener_ = -1;
};

TEST(Append, WaitsForARecordBeingWrittenAndHoldsOffTheNextOne) {
  const std::string entry = Record("01-15-92 (14:05)  ZAVO: Backup done");
  for (const int hold_error : {0, ENOTSUP}) {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(5));
    TwoWriteWriterPlatform platform(dir / "CALLER", hold_error);
    const RunResult result =
        RunInDirectory(dir.path(), platform, {"CALLER", "/APPEND", "Backup", "done"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    if (hold_error != 0) {
      EXPECT_EQ(dir.Read("CALLER"), NumberedLog(5) + kNewCall + entry);
      continue;
    }
    if (!platform.held()) GTEST_SKIP() << "this file system holds no opens";
    ASSERT_TRUE(platform.OpenerWrote());
    EXPECT_EQ(dir.Read("CALLER"),
              NumberedLog(5) + kNewCall + entry + TwoWriteWriterPlatform::kNextCall);
  }
}

// Another ZAVO run takes the log's lock file in the instant after /APPEND made it (before its
// second kernel lock: the current directory's, then the log's), and ends without removing it:
// /APPEND waits for that run, takes the file over, appends once and removes the file.
TEST(Append, WaitsForARunThatTookTheLockFileItMade) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5));
  int other_run = -1;
  // The other run lets go at the wait's first pause.
  struct LetGo : OverlapPlatform {
    using OverlapPlatform::OverlapPlatform;
    std::function<void()> at_pause;
    void Pause(std::int64_t millis) override {
      if (at_pause) std::exchange(at_pause, {})();
      OverlapPlatform::Pause(millis);
    }
  };
  LetGo run(Hook::kTryLock, 2, [&] {
    other_run = open((dir / "ZAVOLCK.CALLER").c_str(), O_RDONLY);
    EXPECT_EQ(flock(other_run, LOCK_EX | LOCK_NB), 0);
  });
  run.at_pause = [&] { close(other_run); };
  const RunResult result = RunInDirectory(dir.path(), run, {"CALLER", "/APPEND", "Backup", "done"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("Waiting for another ZAVO run on caller log \"CALLER\"...\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.Read("CALLER"), NumberedLog(5) + Record("01-15-92 (14:05)  ZAVO: Backup done"));
  EXPECT_FALSE(dir.Exists("ZAVOLCK.CALLER"));
}

// Access rights of the replaced log.

mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(ReplacedLog, KeepsItsModeOwnerAndGroup) {
  for (const mode_t mode : {0600, 0640, 0660, 0604}) {
    ScratchDir dir;
    dir.Write("CALLER", LongLineLog());
    ASSERT_EQ(chmod((dir / "CALLER").c_str(), mode), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown((dir / "CALLER").c_str(), 4321, 4322), 0);
    }
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.output.find("Note:"), std::string::npos) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog());
    EXPECT_EQ(ModeOf(dir / "CALLER"), mode);
    if (root) {
      struct stat st {};
      ASSERT_EQ(stat((dir / "CALLER").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 4321u);
      EXPECT_EQ(st.st_gid, 4322u);
    }
  }
}

// Every file a run creates holds callers' data: it starts readable by its owner alone, before it
// gets the log's access, so that no other user can open it in between and read on through that
// handle. The split files end as open as the log, as the replaced log and the library log do.
class CreatedModePlatform : public OverlapPlatform {
 public:
  dos::Status ApplyAccess(dos::FileId file, const dos::FileInfo& model,
                          dos::AccessKept* kept) override {
    struct stat st {};
    if (fstat(file, &st) == 0) modes_before_access.push_back(st.st_mode & 07777);
    return OverlapPlatform::ApplyAccess(file, model, kept);
  }
  std::vector<mode_t> modes_before_access;
};

TEST(CreatedFiles, StartReadableByTheirOwnerAloneAndEndAsOpenAsTheLog) {
  struct Case {
    std::vector<std::string> arguments;
    std::string log;
    std::vector<std::string> made;  // the files the run leaves beside the log
  };
  const std::vector<Case> cases = {
      {{"CALLER", "/FIX"}, LongLineLog(), {}},
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, DatedLog(), {"LIB111791.LOG"}},
      {{"CALLER", "/SPLIT"}, NumberedLog(12), {"CALLER.1", "CALLER.2"}},
  };
  for (const Case& c : cases) {
    for (const mode_t mode : {0600, 0640}) {
      ScratchDir dir;
      dir.Write("CALLER", c.log);
      dir.Write("MOVE.CMD", kMoveCommandFile);
      ASSERT_EQ(chmod((dir / "CALLER").c_str(), mode), 0);
      CreatedModePlatform platform;
      const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
      EXPECT_EQ(result.exit_code, 0) << c.arguments[1] << result.output;
      EXPECT_FALSE(platform.modes_before_access.empty()) << c.arguments[1];
      for (const mode_t before : platform.modes_before_access) {
        EXPECT_EQ(before, 0600u) << c.arguments[1] << std::oct << " " << before;
      }
      for (const std::string& made : c.made) {
        EXPECT_EQ(ModeOf(dir / made), mode) << c.arguments[1] << " " << made;
      }
    }
  }
}

// A run that may not give the file the log's owner or group, as when it does not run as root
// (the owner) or is no member of the log's group (the group).
class UnprivilegedPlatform : public OverlapPlatform {
 public:
  explicit UnprivilegedPlatform(dos::AccessKept allowed = {.owner = false, .group = true})
      : allowed_(allowed) {}
  dos::Status ApplyAccess(dos::FileId file, const dos::FileInfo& model,
                          dos::AccessKept* kept) override {
    const dos::Status s = OverlapPlatform::ApplyAccess(file, model, kept);
    *kept = allowed_;
    return s;
  }

 private:
  dos::AccessKept allowed_;
};

TEST(ReplacedLog, WhoseOwnerOrGroupCannotBeKeptKeepsItsModeAndSaysWhichWasLost) {
  // Only a replacement changes the owner: a log left as it is (an equal result) keeps it.
  {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(8));
    UnprivilegedPlatform platform({.owner = false, .group = false});
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/FIX"});
    EXPECT_EQ(result.output.find("Note:"), std::string::npos) << result.output;
    EXPECT_EQ(result.exit_code, 0);
  }
  struct Case {
    dos::AccessKept allowed;
    std::string note;
  };
  const Case cases[] = {
      {{.owner = false, .group = true},
       "Note: caller log \"CALLER\" now belongs to the user running ZAVO; its old owner could not "
       "be kept (not run as root). Its group and permissions were kept.\n"},
      {{.owner = false, .group = false},
       "Note: caller log \"CALLER\" now belongs to the user running ZAVO and that user's group; "
       "its old owner and group could not be kept (not run as root, and not a member of the "
       "group). Its permissions were kept.\n"},
      {{.owner = true, .group = false},
       "Note: caller log \"CALLER\" now belongs to the group of the user running ZAVO; its old "
       "group could not be kept (not a member of it). Its owner and permissions were kept.\n"},
      {{.owner = true, .group = true}, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    ASSERT_EQ(chmod((dir / "CALLER").c_str(), 0660), 0);
    UnprivilegedPlatform platform(c.allowed);
    const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
    EXPECT_TRUE(result.output.ends_with("Lines purged from caller log: 3. Lines kept: 3.\n" +
                                        c.note + ExitLine(0)))
        << result.output;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(ModeOf(dir / "CALLER"), 0660u);
  }
}

// Names that are the temporary files' own.

TEST(ReservedName, OfTheLogOrTheMoveCommandFileIsRefused) {
  struct Case {
    std::string file;  // the user's file with the reserved name
    std::vector<std::string> arguments;
    std::string error;
    std::string link;  // a symbolic link CALLER to `file`, when not empty
  };
  const std::vector<Case> cases = {
      {"ZAVOLOG.TMP",
       {"ZAVOLOG.TMP", "/APPEND", "x"},
       "Error: caller log \"ZAVOLOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"movelog.tmp",
       {"movelog.tmp", "/SPLIT"},
       "Error: caller log \"MOVELOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"sub/ZavoLog.Tmp",
       {"sub/ZavoLog.Tmp", "/FIX"},
       "Error: caller log \"SUB/ZAVOLOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"zavolog.tmp",
       {"CALLER", "/PURGE", "30"},
       "Error: caller log \"CALLER\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       "zavolog.tmp"},
      {"MoveLog.tmp",
       {"LOG", "/MOVE", "30", "MoveLog.tmp"},
       "Error: move command file \"MoveLog.tmp\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string content = c.file.starts_with("MoveLog") ? kMoveCommandFile : DatedLog();
    dir.Write(c.file, content);
    dir.Write("LOG", DatedLog());
    if (!c.link.empty()) fs::create_symlink(c.link, dir / "CALLER");
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
    EXPECT_TRUE(result.output.ends_with(c.error + ExitLine(1))) << c.file << result.output;
    EXPECT_EQ(result.exit_code, 1) << c.file;
    EXPECT_EQ(dir.Read(c.file), content) << c.file;
    EXPECT_EQ(dir.Read("LOG"), DatedLog()) << c.file;
  }
}

// A result equal to the log.

TEST(EqualResult, IsNotWrittenBack) {
  struct Case {
    std::string log;
    std::vector<std::string> arguments;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {NumberedLog(8), {"CALLER", "/FIX"}, " Done.\n" + ExitLine(0)},
      {KeptPart() + KeptPart(),
       {"CALLER", "/PURGE", "30"},
       "Lines purged from caller log: 0. Lines kept: 6.\n" + ExitLine(0)},
      {KeptPart() + KeptPart(),
       {"CALLER", "/MOVE", "30", "MOVE.CMD"},
       "No lines moved, nothing added to library archive.\n" + ExitLine(0)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", c.log);
    dir.Write("MOVE.CMD", kMoveCommandFile);
    struct stat before {};
    ASSERT_EQ(stat((dir / "CALLER").c_str(), &before), 0);
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
    EXPECT_TRUE(result.output.ends_with(c.tail)) << result.output;
    EXPECT_EQ(result.exit_code, 0);
    struct stat after {};
    ASSERT_EQ(stat((dir / "CALLER").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.arguments[1];
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.arguments[1];
    EXPECT_EQ(dir.Read("CALLER"), c.log);
    EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
  }
}

// Logs on another file system than the current directory, made so at the seam: a rename from
// the current directory to a name in another one fails as across file systems.
class OtherFileSystemPlatform : public OverlapPlatform {
 public:
  using OverlapPlatform::OverlapPlatform;
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (from.find('/') == std::string_view::npos && to.find('/') != std::string_view::npos)
      return dos::Status::Error(EXDEV);
    return OverlapPlatform::Rename(from, to, mode);
  }
};

TEST(StagedCopy, BesideTheLogHasANameOfItsOwnAndLeavesTheUsersFiles) {
  struct Case {
    std::vector<std::string> arguments;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {{"../n/N1", "/FIX"}, FixedLongLineLog()},
      {{"../n/N1", "/PURGE", "30"}, KeptPart()},
      {{"../n/N1", "/MOVE", "30", "MOVE.CMD"}, KeptPart()},
  };
  // The users' own files beside the log, among them the first names a staged copy would take.
  const std::vector<std::string> users = {"zavolog.tmp", "movelog.tmp", "ZAVO0000.TMP",
                                          "MOVE0000.TMP"};
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("n/N1", c.arguments[1] == "/FIX" ? LongLineLog() : DatedLog());
    for (const std::string& name : users) dir.Write("n/" + name, "A USER'S FILE\r\n");
    dir.Write("archive/MOVE.CMD", "true $ #\r\nARCmmyy.PAK\r\n../n/LIBmmddyy.LOG\r\n");
    OtherFileSystemPlatform platform;
    const RunResult result = RunInDirectory(dir / "archive", platform, c.arguments);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dir.Read("n/N1"), c.kept) << c.arguments[1];
    for (const std::string& name : users) {
      EXPECT_EQ(dir.Read("n/" + name), "A USER'S FILE\r\n") << c.arguments[1] << name;
    }
    std::vector<std::string> expected = {"MOVE0000.TMP", "N1", "ZAVO0000.TMP", "movelog.tmp",
                                         "zavolog.tmp"};
    if (c.arguments[1] == "/MOVE") {
      EXPECT_EQ(dir.Read("n/LIB111791.LOG"), DatedLog().substr(0, 3 * 64));
      expected.insert(expected.begin(), "LIB111791.LOG");
    }
    EXPECT_EQ(NamesIn(dir / "n"), expected) << c.arguments[1];
    EXPECT_EQ(NamesIn(dir / "archive"), std::vector<std::string>{"MOVE.CMD"});
  }
}

TEST(StagedCopy, TwoLogsInOneDirectoryNeverCross) {
  // The first run is stopped at the rename of its staged copy, with the directory's guard
  // held, while the second run, from another current directory, reaches the same step.
  ScratchDir dir;
  dir.Write("nodes/N1", DatedLog());
  dir.Write("nodes/N2", LongLineLog());
  dir.Write("a1/KEEP", "");
  dir.Write("a2/KEEP", "");
  RunResult second;
  OtherFileSystemPlatform first(Hook::kRename, 1, [&] {
    OtherFileSystemPlatform platform;
    second = RunInDirectory(dir / "a2", platform, {"../nodes/N2", "/FIX"});
  });
  const RunResult result = RunInDirectory(dir / "a1", first, {"../nodes/N1", "/PURGE", "30"});
  EXPECT_TRUE(second.output.ends_with(
      "Waiting for another ZAVO run that stages a file in directory \"../nodes/\"...\n"
      "Error: another ZAVO run still stages a file in directory \"../nodes/\" after 10 "
      "minutes. Nothing done.\n" +
      ExitLine(1)))
      << second.output;
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(dir.Read("nodes/N2"), LongLineLog());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("nodes/N1"), KeptPart());
  EXPECT_EQ(NamesIn(dir / "nodes"), (std::vector<std::string>{"N1", "N2"}));
  EXPECT_EQ(NamesIn(dir / "a2"), std::vector<std::string>{"KEEP"});
}

}  // namespace
}  // namespace zavo::testing
