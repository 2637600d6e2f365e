// The earlier carry: what a run that ended before its carry was done left is finished by the
// next run, so that no record is lost, carried twice or torn, whatever round it ended in.
#include "replace/earlier_carry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/file.h"
#include "replace/run_locks.h"
#include "support/fake_file_system.h"

namespace zavo::logops {
namespace {

using testing::FakeFileSystem;

constexpr std::string_view kOldLog = "A\r\nB\r\nC\r\n";

// Runs the finish on CALLER.LOG; what it said.
std::string Finish(FakeFileSystem& fake) {
  session::Run run(fake);
  {
    Workspace workspace;  // its handles are the run's: they close first
    // As a run does: the log's lock first, which opens its directory and the log.
    EXPECT_EQ(LockLog(run, workspace, Text("CALLER.LOG"), Text("CALLER.LOG")),
              session::Outcome::kGoOn);
    FinishEarlierCarry(run, workspace, "CALLER.LOG", "CALLER.LOG");
    workspace.ReleaseLocks();
  }
  run.FlushOutput();
  return fake.output;
}

std::string CarriedLine(std::string_view entry) {
  return "Note: records left in \"" + std::string(entry) +
         "\" by an earlier run that ended early were carried onto caller log \"CALLER.LOG\".\n";
}

TEST(EarlierCarryTest, EachRoundIsCountedOnceWhateverPartOfItReachedTheLog) {
  const struct {
    const char* name;
    const char* entry;  // the earlier run's second name of the old log (kOldLog)
    const char* log;    // the new log as that run left it
    const char* after;
  } cases[] = {
      {"between rounds", "ZAVOREC.3.CALLER.LOG", "X\r\n", "X\r\nB\r\nC\r\n"},
      {"all carried, not yet dropped", "ZAVOREC.9.CALLER.LOG", "X\r\nB\r\nC\r\n",
       "X\r\nB\r\nC\r\n"},
      {"the round written whole", "ZAVOREC.3-9-3.CALLER.LOG", "X\r\nB\r\nC\r\n", "X\r\nB\r\nC\r\n"},
      {"the round written, another's record after it", "ZAVOREC.3-9-3.CALLER.LOG",
       "X\r\nB\r\nC\r\nZ\r\n", "X\r\nB\r\nC\r\nZ\r\n"},
      {"another's record, then the round", "ZAVOREC.3-9-3.CALLER.LOG", "X\r\nZ\r\nB\r\nC\r\n",
       "X\r\nZ\r\nB\r\nC\r\n"},
      {"the round stopped part way", "ZAVOREC.3-9-3.CALLER.LOG", "X\r\nB\r", "X\r\nB\r\nC\r\n"},
      {"the round's first byte only", "ZAVOREC.3-9-3.CALLER.LOG", "X\r\nB", "X\r\nB\r\nC\r\n"},
      {"the round never written", "ZAVOREC.3-9-3.CALLER.LOG", "X\r\n", "X\r\nB\r\nC\r\n"},
      {"the round never written, another's record", "ZAVOREC.3-9-3.CALLER.LOG", "X\r\nZ\r\n",
       "X\r\nZ\r\nB\r\nC\r\n"},
      // The stretch before the log's size then is not the round's.
      {"the same bytes before the round's start", "ZAVOREC.3-9-9.CALLER.LOG", "B\r\nC\r\nX\r\n",
       "B\r\nC\r\nX\r\nB\r\nC\r\n"},
      {"the first of two rounds written", "ZAVOREC.3-6-3.CALLER.LOG", "X\r\nB\r\n",
       "X\r\nB\r\nC\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.Put("CALLER.LOG", c.log);
    fake.Put(c.entry, kOldLog);
    EXPECT_EQ(Finish(fake), CarriedLine(c.entry));
    EXPECT_EQ(fake.Content("CALLER.LOG"), c.after);
    EXPECT_EQ(fake.Names(), std::vector<std::string>{"CALLER.LOG"});
  }
}

TEST(EarlierCarryTest, TheLogsOwnSecondNameIsOnlyRemoved) {
  // That run ended between the second name and the rename.
  FakeFileSystem fake;
  fake.Put("CALLER.LOG", kOldLog);
  ASSERT_TRUE(fake.Link("CALLER.LOG", "ZAVOREC.0.CALLER.LOG").ok());
  EXPECT_EQ(Finish(fake), "");
  EXPECT_EQ(fake.Content("CALLER.LOG"), kOldLog);
  EXPECT_EQ(fake.Names(), std::vector<std::string>{"CALLER.LOG"});
}

TEST(EarlierCarryTest, AnUnterminatedRecordIsCarriedOnlyOnceNobodyWritesIt) {
  const struct {
    const char* name;
    bool writer;
    const char* after;
    const char* left;  // the second name kept for the next run, if any
  } cases[] = {
      {"nobody writes it", false, "X\r\nB\r\nhal", nullptr},
      {"a program still writes it", true, "X\r\nB\r\n", "ZAVOREC.6.CALLER.LOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.Put("CALLER.LOG", "X\r\n");
    fake.Put("ZAVOREC.3.CALLER.LOG", "A\r\nB\r\nhal");
    dos::File writer;
    if (c.writer) {
      ASSERT_TRUE(
          dos::File::Open(fake, "ZAVOREC.3.CALLER.LOG", dos::OpenMode::kAppend, &writer).ok());
    }
    const std::string said = Finish(fake);
    EXPECT_EQ(fake.Content("CALLER.LOG"), c.after);
    if (c.left == nullptr) {
      EXPECT_EQ(said, CarriedLine("ZAVOREC.3.CALLER.LOG"));
      EXPECT_EQ(fake.Names(), std::vector<std::string>{"CALLER.LOG"});
    } else {
      EXPECT_EQ(said, "Note: records left in \"" + std::string(c.left) +
                          "\" by an earlier run that ended early were carried onto caller log "
                          "\"CALLER.LOG\"; a program still writes it, so it is kept for the next "
                          "run.\n");
      EXPECT_EQ(fake.Names(), (std::vector<std::string>{"CALLER.LOG", c.left}));
    }
  }
}

TEST(EarlierCarryTest, EntriesThatAreNotARunsSecondNameAreLeftAlone) {
  FakeFileSystem fake;
  fake.Put("CALLER.LOG", "X\r\n");
  const std::vector<std::string> others = {"ZAVOREC.3.OTHER.LOG", "ZAVOREC.20-10-0.CALLER.LOG",
                                           "ZAVOREC.3x.CALLER.LOG", "OTHER.LOG"};
  for (const std::string& name : others) fake.Put(name, kOldLog);
  fake.MakeDirectory("ZAVOREC.3.CALLER.LOG");
  EXPECT_EQ(Finish(fake), "");
  EXPECT_EQ(fake.Content("CALLER.LOG"), "X\r\n");
  EXPECT_EQ(fake.Names().size(), others.size() + 2);
}

}  // namespace
}  // namespace zavo::logops
