// Held writes: when a write at a shared log's end may hold off other opens, how long it waits
// for a record another program is writing, and when a write that stopped part way is taken back.
#include "replace/held_write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dos/file.h"
#include "support/fake_file_system.h"
#include "support/scripted_holds.h"

namespace zavo::logops {
namespace {

using testing::FakeFileSystem;
using testing::ScriptedHolds;

// `count` answers `first`, then `last`.
std::vector<dos::Status> Then(std::size_t count, dos::Status first, dos::Status last) {
  std::vector<dos::Status> answers(count, first);
  answers.push_back(last);
  return answers;
}

class HeldWriteTest : public ::testing::Test {
 protected:
  HeldWriteTest() : platform_(fake_) {}

  // The log with `content`, open to append.
  dos::File OpenLog(std::string_view content) {
    fake_.Put("CALLER.LOG", content);
    dos::File file;
    EXPECT_TRUE(dos::File::Open(platform_, "CALLER.LOG", dos::OpenMode::kAppend, &file).ok());
    return file;
  }

  FakeFileSystem fake_;
  ScriptedHolds platform_;
};

TEST_F(HeldWriteTest, TheLogEndsInsideARecordWhenItsLastByteIsNoLineEnd) {
  const struct {
    const char* content;
    bool inside;
  } cases[] = {
      {"", false},           {"call\r\n", false},     {"call\n", false},
      {"call\r", false},     {"call\r\n\x1a", false}, {"c", true},
      {"call\r\nhal", true}, {"call\r\n ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.content)));
    dos::File log = OpenLog(c.content);
    std::int64_t position = 0;
    ASSERT_TRUE(platform_.Seek(log.id(), 0, dos::SeekFrom::kStart, &position).ok());
    EXPECT_EQ(EndsInsideRecord(platform_, log.id()), c.inside);
    // The handle stays where it was.
    ASSERT_TRUE(platform_.Seek(log.id(), 0, dos::SeekFrom::kCurrent, &position).ok());
    EXPECT_EQ(position, 0);
  }
}

TEST_F(HeldWriteTest, TheOpensAreHeldAsSoonAsTheyAreFreeAndTheWaitIsBounded) {
  const dos::Status ok = dos::Status::Ok();
  const dos::Status busy = dos::Status::Error(EAGAIN);
  const dos::Status none = dos::Status::Error(ENOTSUP);
  const struct {
    const char* name;
    const char* log;
    std::vector<dos::Status> holds;
    bool held;
    std::int64_t waited_at_least;
    std::int64_t waited_at_most;
  } cases[] = {
      {"free at once", "call\r\n", {ok}, true, 0, 0},
      {"free after a moment", "call\r\n", Then(3, busy, ok), true, 3, 3},
      {"never free: a brief wait", "call\r\n", {busy}, false, 20, 21},
      {"never free inside a record: half a second", "call\r\nhal", {busy}, false, 500, 501},
      {"free inside a record after a while", "call\r\nhal", Then(99, busy, ok), true, 99, 99},
      {"no holds at a line end: no wait", "call\r\n", {none}, false, 0, 0},
      {"no holds inside a record: half a second", "call\r\nhal", {none}, false, 500, 501},
      {"another error at a line end: no wait", "call\r\n", {dos::Status::Error(EIO)}, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    ScriptedHolds platform(fake);
    platform.holds = c.holds;
    fake.Put("CALLER.LOG", c.log);
    dos::File log;
    ASSERT_TRUE(dos::File::Open(platform, "CALLER.LOG", dos::OpenMode::kAppend, &log).ok());
    const std::int64_t start = platform.MonotonicMillis();
    EXPECT_EQ(HoldOpensOnceFree(platform, log.id()), c.held);
    const std::int64_t waited = platform.MonotonicMillis() - start;
    EXPECT_GE(waited, c.waited_at_least);
    EXPECT_LE(waited, c.waited_at_most);
  }
}

TEST_F(HeldWriteTest, WithoutHoldsTheWaitEndsWhenTheRecordIsWhole) {
  dos::File log = OpenLog("call\r\nhal");
  platform_.holds = {dos::Status::Error(ENOTSUP)};
  // Another program ends its record after 40 ms.
  platform_.during_pause = [this](int pauses) {
    if (pauses != 40) return;
    dos::File writer;
    ASSERT_TRUE(dos::File::Open(fake_, "CALLER.LOG", dos::OpenMode::kAppend, &writer).ok());
    ASSERT_TRUE(fake_.Write(writer.id(), "f\r\n", 3).ok());
  };
  EXPECT_FALSE(HoldOpensOnceFree(platform_, log.id()));
  EXPECT_EQ(platform_.pauses, 40);
}

TEST_F(HeldWriteTest, TheStretchsBeginningIsFoundAtTheEndAfterFrom) {
  const struct {
    const char* file;
    std::int64_t from;
    const char* stretch;
    std::size_t length;
  } cases[] = {
      {"old\r\n", 5, "new\r\n", 0},
      {"old\r\nn", 5, "new\r\n", 1},
      {"old\r\nnew\r", 5, "new\r\n", 4},
      {"old\r\nnew\r\n", 5, "new\r\n", 5},
      {"old\r\nxyz", 5, "new\r\n", 0},       // another program's bytes
      {"old\r\nnew\r\nx", 5, "new\r\n", 0},  // the whole stretch, then another's byte
      {"new\r\n", 5, "new\r\n", 0},          // before `from`: the file's own
      {"XABAB", 1, "ABABAB", 4},             // the earliest start: all that was written
      {"XABAB", 2, "ABABAB", 2},
      {"XABAB", 1, "AB", 2},  // never more than the stretch
      {"", 0, "new\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.file)) + " from " + std::to_string(c.from));
    dos::File log = OpenLog(c.file);
    std::size_t length = 99;
    ASSERT_TRUE(PrefixAtEnd(platform_, log.id(), c.from, c.stretch, &length).ok());
    EXPECT_EQ(length, c.length);
  }
}

TEST_F(HeldWriteTest, APartialWriteIsTakenBackOnlyWhileNobodyElseCanHaveWritten) {
  const dos::Status ok = dos::Status::Ok();
  const struct {
    const char* name;
    const char* file;  // after the failed write of "new\r\n" from byte 5
    bool held;         // the caller held the opens through the write
    bool still_holding;
    dos::Status hold_now;
    const char* left;
    int releases;
  } cases[] = {
      {"still held", "old\r\nne", true, true, ok, "old\r\n", 0},
      {"held, but an open waits", "old\r\nne", true, false, ok, "old\r\nne", 0},
      {"held now", "old\r\nne", false, true, ok, "old\r\n", 1},
      {"cannot be held now", "old\r\nne", false, true, dos::Status::Error(EAGAIN), "old\r\nne", 0},
      {"no holds", "old\r\nne", false, true, dos::Status::Error(ENOTSUP), "old\r\nne", 0},
      {"another's bytes after it", "old\r\nnex", true, true, ok, "old\r\nnex", 0},
      {"nothing written", "old\r\n", false, true, ok, "old\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    ScriptedHolds platform(fake);
    platform.holds = {c.hold_now};
    platform.still_holding = c.still_holding;
    fake.Put("CALLER.LOG", c.file);
    {
      dos::File log;
      ASSERT_TRUE(dos::File::Open(platform, "CALLER.LOG", dos::OpenMode::kAppend, &log).ok());
      TakeBackPartialWrite(platform, log.id(), 5, "new\r\n", c.held);
      EXPECT_EQ(platform.releases, c.releases);
      // A hold the caller made is the caller's to release.
      if (c.held) {
        EXPECT_EQ(platform.hold_calls, 0u);
      }
    }
    fake.Crash();  // what was taken back is taken back on the disk too
    EXPECT_EQ(fake.Content("CALLER.LOG"), c.left);
  }
}

}  // namespace
}  // namespace zavo::logops
