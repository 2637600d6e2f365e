// The earlier carry in whole runs: what a run that ended around the log's rename left is
// carried by the next run, in whole records and once, and only onto the log it checked; a
// second name that no run left, or that another user planted, carries nothing and stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fault_injection.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"
#include "support/swap_before_open.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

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

TEST(EarlierCarryRunTest, ASecondNameNoRunLeftIsNeitherCarriedNorRemoved) {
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

TEST(EarlierCarryRunTest,
     ARunEndedAroundTheRenameLeavesNoRecordInItsHandleAloneAndTheNextRunCarriesIt) {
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

// A BBS that writes each record in two writes on one open: it opens the log and writes the
// first half just before the carry of an earlier run's records opens the log, and the second
// half (then closes) at the run's next pause.
class HalfRecordPlatform : public OverlapPlatform {
 public:
  explicit HalfRecordPlatform(fs::path log) : log_(std::move(log)) {}
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    BeforeOpen(mode);
    return OverlapPlatform::Open(path, mode, file);
  }
  dos::Status OpenAt(dos::FileId directory, std::string_view path, dos::OpenMode mode,
                     dos::FileId* file) override {
    BeforeOpen(mode);
    return OverlapPlatform::OpenAt(directory, path, mode, file);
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
  void BeforeOpen(dos::OpenMode mode) {
    if (mode == dos::OpenMode::kAppend && writer_ == -1) {
      writer_ = open(log_.c_str(), O_WRONLY | O_APPEND);
      EXPECT_EQ(write(writer_, kRecord.data(), kHalf), static_cast<ssize_t>(kHalf));
    }
  }

  fs::path log_;
  int writer_ = -1;
};

TEST(EarlierCarryRunTest, WaitsForARecordBeingWrittenAndWritesWholeRecords) {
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

using SwapAtOpenPlatform = SwapBeforeOpen<OverlapPlatform>;

TEST(EarlierCarryRunTest, CarriesNoOtherFileThroughAnotherUsersSecondName) {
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
    SwapAtOpenPlatform swapping(SecondNameOfLongLineLog(), dos::OpenMode::kReadNoFollow, [&] {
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

TEST(EarlierCarryRunTest, AppendsOnlyToTheLogItChecked) {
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
    // Swapped, the run goes on with the log it locked and read, which no longer has the name:
    // it refuses to replace what the name shows now, and nothing is done.
    EXPECT_EQ(result.exit_code, swapped ? 1 : 0) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), FixedLongLineLog() + (swapped ? "" : kNewCall)) << result.output;
  }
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

TEST(EarlierCarryRunTest, GivesARecordInFlightInTheOldLogAMomentToEnd) {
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

}  // namespace
}  // namespace zavo::testing
