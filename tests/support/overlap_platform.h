// The log among other programs, in-process: a platform whose hook runs at a chosen call of the
// run (so that another program's write, or another run, happens at exactly that instant), the
// logs these tests share, a writer of the old log after its rename, and runs that may be
// killed. For the tests alone (it uses GoogleTest and the host's calls), not the fuzz targets.
#ifndef ZAVO_TESTS_SUPPORT_OVERLAP_PLATFORM_H_
#define ZAVO_TESTS_SUPPORT_OVERLAP_PLATFORM_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// DatedLog() (log_text.h) with DAYS OLD 30 on the fixed date: what a /PURGE or /MOVE keeps.
inline std::string KeptPart() { return DatedLog().substr(3 * 64); }

// A log on the 64-byte grid that /FIX changes: one line too long, the next one too short.
inline std::string LongLineLog() {
  return NumberedLog(7) + std::string(63, 'L') + "\r\n" + std::string(61, 'S') + "\r\n";
}
inline std::string FixedLongLineLog() {
  return NumberedLog(7) + Record(std::string(63, 'L')) + Record(std::string(61, 'S'));
}

inline const std::string kMoveCommandFile = "true $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n";
inline const std::string kNewCall = Record("01-15-92 (14:06)  A CALLER WHILE ZAVO RAN");

inline void AppendTo(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << bytes;
}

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

// The second names beside the log in `dir`.
inline std::vector<std::string> KeptNames(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ZAVOREC.")) names.push_back(name);
  }
  return names;
}

// Runs `arguments` in `directory` through `platform` until it ends or is killed (SimulatedCrash);
// whether it was killed.
inline bool RunUntilKilled(const std::filesystem::path& directory, dos::Platform& platform,
                           const std::vector<std::string>& arguments) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  bool killed = false;
  try {
    driver::RunProgram(platform, arguments);
  } catch (const SimulatedCrash&) {
    killed = true;
  }
  std::filesystem::current_path(previous);
  return killed;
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

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_OVERLAP_PLATFORM_H_
