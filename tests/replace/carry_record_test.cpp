// The carry record: which directory entries are the replaced log's second name and what they
// record, and how that name moves on around each round of the carry.
#include "replace/carry_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/file.h"
#include "support/fake_file_system.h"
#include "support/fault_injection.h"

namespace zavo::logops {
namespace {

using testing::FakeFileSystem;
using testing::FaultInjectingPlatform;
using testing::FaultMode;

constexpr std::string_view kLog = "CALLER.LOG";

TEST(CarryRecordTest, AnEntryIsReadOnlyInTheFormsARunWrites) {
  const std::string longest = std::to_string(kLongestRound);
  const std::string one_more = std::to_string(kLongestRound + 1);
  const struct {
    std::string entry;
    CarryState state;  // carried -1: not the log's second name
  } cases[] = {
      // Between rounds: how much is carried.
      {"ZAVOREC.0.CALLER.LOG", {0, -1, -1}},
      {"ZAVOREC.1234.CALLER.LOG", {1234, -1, -1}},
      {"ZAVOREC.999999999999999999.CALLER.LOG", {999999999999999999, -1, -1}},
      // During a round: the stretch and the log's size before it.
      {"ZAVOREC.10-20-300.CALLER.LOG", {10, 20, 300}},
      {"ZAVOREC.10-10-0.CALLER.LOG", {10, 10, 0}},
      {"ZAVOREC.0-" + longest + "-5.CALLER.LOG", {0, static_cast<std::int64_t>(kLongestRound), 5}},
      {"ZAVOREC.7-" + std::to_string(kLongestRound + 7) + "-0.CALLER.LOG",
       {7, static_cast<std::int64_t>(kLongestRound + 7), 0}},
      // Another log's name, or none.
      {"ZAVOREC.5.OTHER.LOG", {}},
      {"ZAVOREC.5.CALLER.LOG.BAK", {}},
      {"ZAVOREC.5.CALLER", {}},
      {"ZAVOREC.5", {}},
      {"ZAVOREC.5.", {}},
      {"XAVOREC.5.CALLER.LOG", {}},
      {"ZAVOLIB.CALLER.LOG", {}},
      {"CALLER.LOG", {}},
      // Not digits, or too many.
      {"ZAVOREC..CALLER.LOG", {}},
      {"ZAVOREC.+5.CALLER.LOG", {}},
      {"ZAVOREC. 5.CALLER.LOG", {}},
      {"ZAVOREC.5a.CALLER.LOG", {}},
      {"ZAVOREC.0x10.CALLER.LOG", {}},
      {"ZAVOREC.-5.CALLER.LOG", {}},
      {"ZAVOREC.1000000000000000000.CALLER.LOG", {}},
      {"ZAVOREC.10-20-1000000000000000000.CALLER.LOG", {}},
      // A round that is not one a run writes.
      {"ZAVOREC.10-20.CALLER.LOG", {}},
      {"ZAVOREC.10-20-30-40.CALLER.LOG", {}},
      {"ZAVOREC.10--5.CALLER.LOG", {}},
      {"ZAVOREC.10-20-.CALLER.LOG", {}},
      {"ZAVOREC.-20-5.CALLER.LOG", {}},
      {"ZAVOREC.20-10-5.CALLER.LOG", {}},               // ends before it starts
      {"ZAVOREC.0-" + one_more + "-5.CALLER.LOG", {}},  // longer than any round
      {"ZAVOREC.0-999999999999999999-5.CALLER.LOG", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const CarryState state = CarryStateOf(c.entry, kLog);
    EXPECT_EQ(state.carried, c.state.carried);
    if (c.state.carried < 0) continue;
    EXPECT_EQ(state.round_end, c.state.round_end);
    EXPECT_EQ(state.log_end, c.state.log_end);
  }
}

class CarryRecordNameTest : public ::testing::Test {
 protected:
  CarryRecordNameTest() { fake_.MakeDirectory("LOGS"); }

  // The second name a run made for the log LOGS/CALLER.LOG with `carried` bytes carried.
  RecordName Kept(const std::string& carried) {
    const std::string name = "LOGS/ZAVOREC." + carried + ".CALLER.LOG";
    fake_.Put(name, "old log\r\n");
    fake_.Put("LOGS/CALLER.LOG", "new log\r\n");
    return RecordOf(fake_, name);
  }
  // The record `name` in LOGS as the run made it (the fake file system looks names up by name,
  // whatever directory handle a call gives).
  RecordName RecordOf(FakeFileSystem& fake, const std::string& name) {
    RecordName record{.directory = kLogs, .name = name, .made = {}};
    EXPECT_TRUE(fake.StatPath(name, &record.made).ok());
    return record;
  }
  // The run's handle on LOGS/CALLER.LOG.
  dos::File OpenLog() {
    dos::File log;
    EXPECT_TRUE(dos::File::Open(fake_, "LOGS/CALLER.LOG", dos::OpenMode::kRead, &log).ok());
    return log;
  }

  static constexpr dos::FileId kLogs = -1;
  FakeFileSystem fake_;
};

TEST_F(CarryRecordNameTest, EveryStateReadsBackFromTheNameItMovesTo) {
  const CarryState states[] = {
      {0, -1, -1}, {17, -1, -1}, {0, 0, 0}, {17, 40, 9}, {5, 5 + kLongestRound, 123456789012}};
  for (const CarryState& state : states) {
    SCOPED_TRACE(std::to_string(state.carried) + " " + std::to_string(state.round_end));
    FakeFileSystem fake;
    fake.MakeDirectory("LOGS");
    fake.Put("LOGS/ZAVOREC.3.CALLER.LOG", "old log\r\n");
    RecordName record = RecordOf(fake, "LOGS/ZAVOREC.3.CALLER.LOG");
    session::Run run(fake);
    RecordCarry(run, &record, state);
    const std::string& name = record.name;
    ASSERT_TRUE(name.starts_with("LOGS/"));
    const CarryState read = CarryStateOf(name.substr(5), kLog);
    EXPECT_EQ(read.carried, state.carried);
    EXPECT_EQ(read.round_end, state.round_end);
    EXPECT_EQ(read.log_end, state.log_end);
    EXPECT_EQ(fake.Content(name), "old log\r\n");  // the same file under its new name
    EXPECT_EQ(fake.Names(), (std::vector<std::string>{"LOGS", name}));
  }
}

TEST_F(CarryRecordNameTest, ARoundIsOnTheDiskBeforeItsBytesCanBe) {
  RecordName name = Kept("10");
  session::Run run(fake_);
  NoteRound(run, &name, 10, 30, 9);
  EXPECT_EQ(name.name, "LOGS/ZAVOREC.10-30-9.CALLER.LOG");
  fake_.Crash();  // a power cut right after: the round's name survives it
  EXPECT_EQ(fake_.Names(), (std::vector<std::string>{"LOGS", "LOGS/CALLER.LOG",
                                                     "LOGS/ZAVOREC.10-30-9.CALLER.LOG"}));

  NoteCarried(run, &name, 30);
  EXPECT_EQ(name.name, "LOGS/ZAVOREC.30.CALLER.LOG");
  EXPECT_EQ(fake_.Content(name.name), "old log\r\n");
}

TEST_F(CarryRecordNameTest, WithoutASecondNameNothingIsAsked) {
  FaultInjectingPlatform counted(fake_, FaultMode::kNone, 0);
  session::Run run(counted);
  RecordName none;
  NoteRound(run, nullptr, 0, 10, 0);
  NoteRound(run, &none, 0, 10, 0);
  NoteCarried(run, nullptr, 10);
  NoteCarried(run, &none, 10);
  EXPECT_EQ(counted.calls(), 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(CarryRecordNameTest, TheSameStateAsksNothing) {
  RecordName name = Kept("10");
  FaultInjectingPlatform counted(fake_, FaultMode::kNone, 0);
  session::Run run(counted);
  NoteCarried(run, &name, 10);
  EXPECT_EQ(counted.calls(), 0);
  EXPECT_EQ(name.name, "LOGS/ZAVOREC.10.CALLER.LOG");
}

TEST_F(CarryRecordNameTest, ANameThatIsTakenIsNeverReplacedAndEndsTheRun) {
  RecordName name = Kept("10");
  fake_.Put("LOGS/ZAVOREC.10-30-9.CALLER.LOG", "someone else's\r\n");
  session::Run run(fake_);
  EXPECT_THROW(NoteRound(run, &name, 10, 30, 9), session::FatalEnd);
  EXPECT_EQ(fake_.Content("LOGS/ZAVOREC.10.CALLER.LOG"), "old log\r\n");
  EXPECT_EQ(fake_.Content("LOGS/ZAVOREC.10-30-9.CALLER.LOG"), "someone else's\r\n");
}

TEST_F(CarryRecordNameTest, AFailedRenameOrFlushEndsTheRunBeforeTheRound) {
  const struct {
    const char* name;
    std::int64_t k;  // the failing call: 1 the look at the name, 2 the rename, 3 the flush
    const char* left;
  } cases[] = {
      {"the look at the name", 1, "LOGS/ZAVOREC.10.CALLER.LOG"},
      {"the rename", 2, "LOGS/ZAVOREC.10.CALLER.LOG"},
      {"the flush", 3, "LOGS/ZAVOREC.10-30-9.CALLER.LOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.MakeDirectory("LOGS");
    fake.Put("LOGS/ZAVOREC.10.CALLER.LOG", "old log\r\n");
    RecordName name = RecordOf(fake, "LOGS/ZAVOREC.10.CALLER.LOG");
    FaultInjectingPlatform faulty(fake, FaultMode::kOnlyCallK, c.k);
    session::Run run(faulty);
    EXPECT_THROW(NoteRound(run, &name, 10, 30, 9), session::FatalEnd);
    EXPECT_EQ(fake.Content(c.left), "old log\r\n");
    EXPECT_NE(fake.output.find("Runtime error"), std::string::npos) << fake.output;
  }
}

TEST_F(CarryRecordNameTest, TheSecondNameIsMadeOnlyWhereItIsFree) {
  fake_.Put("LOGS/CALLER.LOG", "log\r\n");
  dos::File log = OpenLog();
  RecordName name;
  KeepReplacedLog(fake_, kLogs, "LOGS/CALLER.LOG", log.id(), 25, &name);
  EXPECT_EQ(name.name, "LOGS/ZAVOREC.25.CALLER.LOG");
  EXPECT_EQ(fake_.Content(name.name), "log\r\n");

  // Taken (by an earlier run's name, say): left as it is, and the run goes on without one.
  fake_.Put("LOGS/CALLER.LOG", "next log\r\n");
  log = OpenLog();
  RecordName second{.directory = kLogs, .name = "left over", .made = {}};
  KeepReplacedLog(fake_, kLogs, "LOGS/CALLER.LOG", log.id(), 25, &second);
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(fake_.Content(name.name), "log\r\n");
  DropReplacedLog(fake_, &second);
  EXPECT_EQ(fake_.Content(name.name), "log\r\n");
}

TEST_F(CarryRecordNameTest, DroppingRemovesTheSecondName) {
  RecordName name = Kept("42");
  DropReplacedLog(fake_, &name);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(fake_.Names(), (std::vector<std::string>{"LOGS", "LOGS/CALLER.LOG"}));
}

// Another file put under the second name after the run made it (a hard link to another user's
// file, say): neither moved on nor removed, and the run's own rename ends the run.
TEST_F(CarryRecordNameTest, AnotherFileUnderTheNameIsNeitherMovedNorRemoved) {
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "drop" : "move on");
    FakeFileSystem fake;
    fake.MakeDirectory("LOGS");
    fake.Put("LOGS/ZAVOREC.10.CALLER.LOG", "old log\r\n");
    RecordName name = RecordOf(fake, "LOGS/ZAVOREC.10.CALLER.LOG");
    ASSERT_TRUE(fake.Remove(name.name).ok());
    fake.Put("LOGS/SECRET", "secret\r\n");
    ASSERT_TRUE(fake.Link("LOGS/SECRET", name.name).ok());
    session::Run run(fake);
    if (drop) {
      DropReplacedLog(fake, &name);
      EXPECT_TRUE(name.empty());
    } else {
      EXPECT_THROW(NoteCarried(run, &name, 30), session::FatalEnd);
    }
    EXPECT_EQ(fake.Content("LOGS/ZAVOREC.10.CALLER.LOG"), "secret\r\n");
    EXPECT_EQ(fake.Names(),
              (std::vector<std::string>{"LOGS", "LOGS/SECRET", "LOGS/ZAVOREC.10.CALLER.LOG"}));
  }
}

// The log's name given to another file after the run opened the log: the second name would be
// that file's, so none is kept, and the other file keeps only its own names.
TEST_F(CarryRecordNameTest, NoSecondNameIsKeptForAFileTheRunDidNotOpen) {
  fake_.Put("LOGS/CALLER.LOG", "log\r\n");
  dos::File log = OpenLog();
  ASSERT_TRUE(fake_.Rename("LOGS/CALLER.LOG", "LOGS/OLD", dos::RenameMode::kNoReplace).ok());
  fake_.Put("LOGS/CALLER.LOG", "another file\r\n");
  RecordName name;
  KeepReplacedLog(fake_, kLogs, "LOGS/CALLER.LOG", log.id(), 25, &name);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(fake_.Names(), (std::vector<std::string>{"LOGS", "LOGS/CALLER.LOG", "LOGS/OLD"}));
}

}  // namespace
}  // namespace zavo::logops
