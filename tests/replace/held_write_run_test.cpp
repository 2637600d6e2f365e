// Writes at the end of a log that other programs write, in whole runs: the new log holds off
// other opens while the carry writes through it, a program that opens the log meanwhile waits
// and writes after the carried record, a run stopped past the hold's break writes after what
// the BBS wrote, and /APPEND waits for a record being written and holds off the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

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
  dos::Status OpenAt(dos::FileId directory, std::string_view path, dos::OpenMode mode,
                     dos::FileId* file) override {
    if (mode == dos::OpenMode::kAppend) calls.push_back("append");
    return LateWriterPlatform::OpenAt(directory, path, mode, file);
  }
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    calls.push_back("rename");
    return LateWriterPlatform::Rename(from, to, mode);
  }
  dos::Status RenameAt(dos::FileId directory, std::string_view from, std::string_view to,
                       dos::RenameMode mode) override {
    calls.push_back("rename");
    return LateWriterPlatform::RenameAt(directory, from, to, mode);
  }
  dos::Status Sync(dos::FileId file) override {
    calls.push_back("flush");
    return LateWriterPlatform::Sync(file);
  }
  std::vector<std::string> calls;

 private:
  int hold_error_;
};

TEST(HeldWriteRunTest,
     ARecordCarriedAfterTheRenameGoesThroughTheHeldNewLogBeforeOpensAreLetThrough) {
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

TEST(HeldWriteRunTest, AProgramOpeningTheLogDuringTheCarryWaitsAndWritesAfterTheCarriedRecord) {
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

TEST(HeldWriteRunTest, ARunStoppedWhileItHoldsOpensWritesItsCarryAfterWhatTheBbsWroteMeanwhile) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  LeaseBrokenPlatform platform(dir / "CALLER");
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/PURGE", "30"});
  if (!platform.broken) GTEST_SKIP() << "this file system holds no opens";
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), KeptPart() + LeaseBrokenPlatform::kBbsCall + kNewCall);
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

TEST(HeldWriteRunTest, AppendWaitsForARecordBeingWrittenAndHoldsOffTheNextOne) {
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

}  // namespace
}  // namespace zavo::testing
