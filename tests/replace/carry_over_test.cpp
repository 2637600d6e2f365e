// The carry-over: what another program appended to the replaced log reaches the new log in whole
// records, one write per stretch, with the old log's second name recording each round around it.
#include "replace/carry_over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dos/file.h"
#include "replace/carry_record.h"
#include "support/fake_file_system.h"
#include "support/fault_injection.h"
#include "support/scripted_holds.h"

namespace zavo::logops {
namespace {

using testing::FakeFileSystem;
using testing::FaultInjectingPlatform;
using testing::FaultMode;
using testing::PlatformCall;
using testing::ScriptedHolds;

// Every write's bytes, and the names in use at that moment.
class WritesSeen : public ScriptedHolds {
 public:
  explicit WritesSeen(FakeFileSystem& fake) : ScriptedHolds(fake), fake_(fake) {}
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override {
    writes.emplace_back(data, size);
    names.push_back(fake_.Names());
    return ScriptedHolds::Write(file, data, size);
  }
  std::vector<std::string> writes;
  std::vector<std::vector<std::string>> names;

 private:
  FakeFileSystem& fake_;
};

// `count` records of `size` bytes each, the last two of each a line end.
std::string Records(std::size_t count, std::size_t size) {
  std::string records;
  for (std::size_t i = 0; i < count; ++i) {
    records.append(size - 2, static_cast<char>('a' + i % 26)).append("\r\n");
  }
  return records;
}

// The old log's second name `name` as the run made it (the fake file system looks names up by
// name, whatever directory handle a call gives).
RecordName SecondName(FakeFileSystem& fake, const std::string& name) {
  RecordName record{.directory = -1, .name = name, .made = {}};
  EXPECT_TRUE(fake.StatPath(name, &record.made).ok());
  return record;
}

class CarryOverTest : public ::testing::Test {
 protected:
  CarryOverTest() : platform_(fake_) { fake_.Put("CALLER.LOG", "new\r\n"); }

  // Carries the old log `old` from byte `from` onto CALLER.LOG through a handle that appends.
  std::int64_t Carry(std::string_view old, std::int64_t from, bool last,
                     RecordName* kept = nullptr) {
    fake_.Put("OLD", old);
    dos::File old_log;
    EXPECT_TRUE(dos::File::Open(platform_, "OLD", dos::OpenMode::kRead, &old_log).ok());
    dos::File log;
    EXPECT_TRUE(dos::File::Open(platform_, "CALLER.LOG", dos::OpenMode::kAppend, &log).ok());
    session::Run run(platform_);
    std::int64_t carried = from;
    CarryOverAppended(run, old_log.id(), &carried, "CALLER.LOG", last, log.id(), false, kept);
    return carried;
  }

  FakeFileSystem fake_;
  WritesSeen platform_;
};

TEST_F(CarryOverTest, OnlyWholeRecordsAreCarriedUnlessItIsTheLastRound) {
  const struct {
    const char* old;
    std::int64_t from;
    bool last;
    const char* carried;
  } cases[] = {
      {"A\r\nB\r\n", 0, false, "A\r\nB\r\n"},
      {"A\r\nB\r\n", 3, false, "B\r\n"},
      {"A\r\nB\r\n", 6, false, ""},
      {"A\r\nB\r\nhal", 0, false, "A\r\nB\r\n"},
      {"A\r\nB\r\nhal", 0, true, "A\r\nB\r\nhal"},
      {"A\r\nB\r\nhal", 6, false, ""},
      {"A\r\nB\r\nhal", 6, true, "hal"},
      {"A\nB\n", 0, false, "A\nB\n"},
      {"hal", 0, false, ""},
      {"", 0, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.old)) + " from " + std::to_string(c.from) +
                 (c.last ? " last" : ""));
    fake_.Put("CALLER.LOG", "new\r\n");
    platform_.writes.clear();
    const std::int64_t carried = Carry(c.old, c.from, c.last);
    EXPECT_EQ(fake_.Content("CALLER.LOG"), "new\r\n" + std::string(c.carried));
    EXPECT_EQ(carried, c.from + static_cast<std::int64_t>(std::string_view(c.carried).size()));
    // One write for all of it, none for nothing.
    EXPECT_EQ(platform_.writes.size(), *c.carried == '\0' ? 0u : 1u);
  }
}

TEST_F(CarryOverTest, EachStretchGoesInOneWriteOfWholeRecords) {
  // 100-byte records: a stretch of kLongestRound bytes ends inside one.
  const std::string old = Records(kLongestRound / 100 + 5, 100) + "hal";
  const std::int64_t carried = Carry(old, 0, false);
  ASSERT_EQ(platform_.writes.size(), 2u);
  EXPECT_EQ(platform_.writes[0].size(), kLongestRound / 100 * 100);
  EXPECT_EQ(platform_.writes[1].size(), 500u);
  EXPECT_EQ(carried, static_cast<std::int64_t>(old.size() - 3));
  EXPECT_EQ(fake_.Content("CALLER.LOG"), "new\r\n" + old.substr(0, old.size() - 3));
}

TEST_F(CarryOverTest, AStretchWithoutALineEndGoesWhole) {
  // No line end in a whole buffer: it cannot wait for one, so it goes as it is.
  const std::string old = std::string(kLongestRound + 10, 'x');
  const std::int64_t carried = Carry(old, 0, false);
  ASSERT_EQ(platform_.writes.size(), 1u);
  EXPECT_EQ(carried, static_cast<std::int64_t>(kLongestRound));
  EXPECT_EQ(fake_.Content("CALLER.LOG"), "new\r\n" + old.substr(0, kLongestRound));
}

TEST_F(CarryOverTest, TheSecondNameRecordsEachRoundBeforeAndAfter) {
  const std::string old = Records(kLongestRound / 100 + 5, 100);
  fake_.Put("ZAVOREC.0.CALLER.LOG", old);  // stands for the old log's second name
  RecordName kept = SecondName(fake_, "ZAVOREC.0.CALLER.LOG");
  Carry(old, 0, true, &kept);
  const std::string first_end = std::to_string(kLongestRound / 100 * 100);
  const std::string second_log = std::to_string(5 + kLongestRound / 100 * 100);
  ASSERT_EQ(platform_.names.size(), 2u);
  EXPECT_EQ(platform_.names[0][2], "ZAVOREC.0-" + first_end + "-5.CALLER.LOG");
  EXPECT_EQ(platform_.names[1][2], "ZAVOREC." + first_end + "-" + std::to_string(old.size()) + "-" +
                                       second_log + ".CALLER.LOG");
  EXPECT_EQ(kept.name, "ZAVOREC." + std::to_string(old.size()) + ".CALLER.LOG");
  EXPECT_EQ(fake_.Names(), (std::vector<std::string>{"CALLER.LOG", "OLD", kept.name}));
}

TEST_F(CarryOverTest, AWriteThatStopsPartWayIsTakenBackWhereNobodyCanHaveWritten) {
  const struct {
    const char* name;
    dos::Status hold;
    const char* left;
  } cases[] = {
      {"opens held", dos::Status::Ok(), "new\r\n"},
      {"opens cannot be held", dos::Status::Error(ENOTSUP), "new\r\nA\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.Put("CALLER.LOG", "new\r\n");
    fake.Put("OLD", "A\r\nB\r\n");
    fake.Put("ZAVOREC.0.CALLER.LOG", "A\r\nB\r\n");
    ScriptedHolds holds(fake);
    holds.holds = {c.hold};
    // Count the calls up to the write, then fail it after its first three bytes.
    std::int64_t write_call = 0;
    for (const FaultMode mode : {FaultMode::kNone, FaultMode::kOnlyCallK}) {
      fake.Put("CALLER.LOG", "new\r\n");
      FaultInjectingPlatform faulty(holds, mode, write_call);
      faulty.WritePartFirst(3);
      dos::File old_log;
      ASSERT_TRUE(dos::File::Open(faulty, "OLD", dos::OpenMode::kRead, &old_log).ok());
      dos::File log;
      ASSERT_TRUE(dos::File::Open(faulty, "CALLER.LOG", dos::OpenMode::kAppend, &log).ok());
      session::Run run(faulty);
      std::int64_t carried = 0;
      RecordName kept = SecondName(fake, "ZAVOREC.0.CALLER.LOG");
      if (mode == FaultMode::kNone) {
        CarryOverAppended(run, old_log.id(), &carried, "CALLER.LOG", true, log.id(), false, &kept);
        const auto& trace = faulty.trace();
        write_call =
            std::find(trace.begin(), trace.end(), PlatformCall::kWrite) - trace.begin() + 1;
        ASSERT_LE(write_call, static_cast<std::int64_t>(trace.size()));
        ASSERT_TRUE(
            fake.Rename(kept.name, "ZAVOREC.0.CALLER.LOG", dos::RenameMode::kNoReplace).ok());
        continue;
      }
      EXPECT_THROW(CarryOverAppended(run, old_log.id(), &carried, "CALLER.LOG", true, log.id(),
                                     false, &kept),
                   session::FatalEnd);
      EXPECT_EQ(fake.Content("CALLER.LOG"), c.left);
      EXPECT_EQ(carried, 0);
      // The round stays recorded, for the next run to finish.
      EXPECT_EQ(kept.name, "ZAVOREC.0-6-5.CALLER.LOG");
      EXPECT_TRUE(fake.Content(kept.name));
    }
  }
}

}  // namespace
}  // namespace zavo::logops
