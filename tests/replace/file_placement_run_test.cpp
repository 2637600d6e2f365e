// Putting the new log in place, in whole runs: an append under way at the change check is a
// growing log, a log another program holds open for writing is not replaced (one open for
// reading is), a temporary file replaced before the rename is not put in place, and a copy
// staged beside a log on another file system takes a name of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(FilePlacementRunTest, AWriteUnderWayAtTheChangeCheckIsAGrowingLog) {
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

struct WriterCase {
  std::string title;
  std::string log;
  std::vector<std::string> arguments;
  std::string tail;
  int exit_code;
};

class FilePlacementHeldOpenTest : public ::testing::TestWithParam<WriterCase> {};

// The writer is this test program itself: the note names it.
std::string HeldOpenNote() {
  return "Note: caller log \"CALLER\" could not be replaced: \"zavo_tests\" (process " +
         std::to_string(getpid()) + ") holds it open for writing.\n";
}

TEST_P(FilePlacementHeldOpenTest, ALogHeldOpenForWritingIsNotReplacedAndNothingIsLost) {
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
    Operations, FilePlacementHeldOpenTest,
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

TEST(FilePlacementRunTest, ALogHeldOpenForReadingIsReplacedAndTheReaderKeepsWhatItHad) {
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

TEST(FilePlacementRunTest, ATemporaryFileReplacedBeforeTheRenameIsNotPutInPlace) {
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

TEST(FilePlacementRunTest, ACopyStagedBesideTheLogHasANameOfItsOwnAndLeavesTheUsersFiles) {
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

}  // namespace
}  // namespace zavo::testing
