/*
 * Drives RunShellCommand with a recording platform and a modelled DOS memory block, and checks its
 * sequence: release the memory above the heap, run the child, take the memory back. A successful
 * run restores the block and the heap end, so the release can only be seen from inside RunCommand,
 * where ShellPlatform notes both. RefusingMemoryModel makes either resize fail. The outcome tells
 * whether the run itself worked, while the child's completion code comes back separately and is 0
 * when no child ran. The last tests check the pointer, resize and memory model pieces on their
 * own.
 */
#include "runtime/shell_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos_memory_model.h"
#include "dos/platform.h"

namespace zavo::dos {
namespace {

// Compares the spelling, not the linear address: 1000:0000 and 0FFF:0010 name the same byte but
// are unequal here. The heap end checks therefore ask for the very segment and offset from before
// the run.
bool operator==(SegmentedAddress a, SegmentedAddress b) {
  return a.segment == b.segment && a.offset == b.offset;
}

// A platform that offers only what the shell run uses: an environment, a memory block and a
// RunCommand that records what it was given and what the memory looked like meanwhile. Every
// other call fails.
class ShellPlatform : public Platform {
 public:
  // Keeps a reference, so the memory model must outlive the platform; the tests declare it first.
  explicit ShellPlatform(MemoryBlock& memory) : memory_(memory) {}

  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "COMSPEC=/bin/sh"};
  int run_error = 0;                   // host error RunCommand fails with, 0 for success
  // Handed out only while run_error is 0.
  std::uint32_t child_completion = 0;  // completion code of a child that ran

  int runs = 0;
  std::string interpreter;
  std::string command;
  std::uint32_t new_file_modes = 0;
  std::uint16_t block_during_run = 0;
  bool heap_end_at_top_during_run = false;

  std::vector<std::string> EnvironmentBlock() override { return environment; }
  Status RunCommand(std::string_view interpreter_path, std::string_view command_text,
                    std::uint32_t file_modes, std::uint32_t* completion) override {
    // The records are made before the error return, so a start that fails is counted as well.
    ++runs;
    new_file_modes = file_modes;
    interpreter = interpreter_path;
    command = command_text;
    // Read during the call, since the caller grows the block again once this returns.
    block_during_run = memory_.BlockParagraphs();
    heap_end_at_top_during_run = memory_.HeapEnd() == memory_.HeapTop();
    // Leaves *completion untouched, so the 0 seen after a failed start has to come from
    // RunShellCommand.
    if (run_error != 0) return Status::Error(run_error);
    *completion = child_completion;
    return Status::Ok();
  }
  MemoryBlock& Memory() override { return memory_; }

  Status Open(std::string_view, OpenMode, FileId*) override { return Unused(); }
  Status Read(FileId, char*, std::size_t, std::size_t*) override { return Unused(); }
  Status Write(FileId, const char*, std::size_t) override { return Unused(); }
  Status Seek(FileId, std::int64_t, SeekFrom, std::int64_t*) override { return Unused(); }
  Status Truncate(FileId, std::int64_t) override { return Unused(); }
  Status Sync(FileId) override { return Unused(); }
  Status Close(FileId) override { return Unused(); }
  Status StatHandle(FileId, FileInfo*) override { return Unused(); }
  Status ApplyAccess(FileId, const FileInfo&, AccessKept*) override { return Unused(); }
  Status OpenDirectory(std::string_view, FileId*) override { return Unused(); }
  Status TryLock(FileId, bool*) override { return Unused(); }
  void Pause(std::int64_t) override {}
  Status FindWriters(FileId, bool*) override { return Unused(); }
  Status StatPath(std::string_view, FileInfo*) override { return Unused(); }
  Status Remove(std::string_view) override { return Unused(); }
  Status Rename(std::string_view, std::string_view, RenameMode) override { return Unused(); }
  Status SyncDirectoryOf(std::string_view) override { return Unused(); }
  Status ResolveLinks(std::string_view, std::string*) override { return Unused(); }
  Status FreeSpace(std::string_view, std::int64_t*) override { return Unused(); }
  Status WriteConsole(std::string_view) override { return Unused(); }
  // Calls without a Status cannot report a failure, so they give a neutral value.
  bool ConsoleIsTerminal() override { return false; }
  std::int64_t MonotonicMillis() override { return 0; }
  SystemDateTime Now() override { return SystemDateTime(); }

 private:
  static Status Unused() { return Status::Error(ENOSYS); }
  MemoryBlock& memory_;
};

// A memory model whose resizing DOS refuses: shrinking, growing, or both. A refusal reports the
// current size as the largest that could be granted.
class RefusingMemoryModel : public DosMemoryModel {
 public:
  RefusingMemoryModel(bool refuse_shrink, bool refuse_grow)
      : refuse_shrink_(refuse_shrink), refuse_grow_(refuse_grow) {}

  bool Resize(std::uint16_t& paragraphs) override {
    const std::uint16_t current = BlockParagraphs();
    // A request for the current size is neither a shrink nor a growth and goes to the base model
    // whatever the flags say.
    if ((paragraphs < current && refuse_shrink_) || (paragraphs > current && refuse_grow_)) {
      // The argument works both ways: it brings the size asked for and, on refusal, takes back the
      // largest size available. The block itself does not change.
      paragraphs = current;
      return false;
    }
    return DosMemoryModel::Resize(paragraphs);
  }

 private:
  bool refuse_shrink_;
  bool refuse_grow_;
};

// A memory minimum that the default memory block passes.
constexpr std::uint16_t kMinimum = 20000;

struct MemoryCase {
  std::uint16_t heap_paragraphs;  // between the heap's top and its end; one of them stays
  std::uint16_t minimum;          // the least memory to release, in bytes
  bool runs;                      // false: -4
};

class ShellCommandMemoryReleaseTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ShellCommandMemoryReleaseTest, RunsOnlyWhenEnoughCanBeReleased) {
  const MemoryCase& c = GetParam();
  DosMemoryModel memory(c.heap_paragraphs);
  ShellPlatform platform(memory);
  const std::uint16_t block = memory.BlockParagraphs();
  const SegmentedAddress heap_end = memory.HeapEnd();
  // One paragraph stays above the heap, so 4001 paragraphs leave 4000 to release. Zero is treated
  // apart because 0 - 1 would become 65535 in sixteen bits.
  const std::uint16_t spare = c.heap_paragraphs == 0 ? 0 : c.heap_paragraphs - 1;
  // Starts at a value no child returns here, so the 0 expected below proves that it was set, even
  // when nothing ran.
  std::uint32_t completion = 99;

  const std::int16_t outcome = RunShellCommand(platform, "true", c.minimum, 0777, completion);

  if (c.runs) {
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(platform.runs, 1);
    // What the child sees: the block is smaller by exactly the spare paragraphs.
    EXPECT_EQ(platform.block_during_run, block - spare);
    EXPECT_TRUE(platform.heap_end_at_top_during_run);
  } else {
    EXPECT_EQ(outcome, kShellMemoryShort);
    EXPECT_EQ(platform.runs, 0);
  }
  EXPECT_EQ(completion, 0);
  // Holds for both outcomes: a run gives the memory back, and a refusal for lack of memory leaves
  // it as it was.
  EXPECT_EQ(memory.BlockParagraphs(), block);
  EXPECT_TRUE(memory.HeapEnd() == heap_end);
}

// The pairs sit on each side of the limit. With 4000 paragraphs, 3999 are spare, which is 63984
// bytes and too few for 64000; with 4001 the spare 4000 give exactly 64000. The minimum is rounded
// down to whole paragraphs: 17 / 16 is 1, so the single spare paragraph of 16 bytes is enough for
// it.
INSTANTIATE_TEST_SUITE_P(Boundaries, ShellCommandMemoryReleaseTest,
                         ::testing::Values(
                             // 64000 bytes are 4000 paragraphs.
                             MemoryCase{2, 64000, false}, MemoryCase{3, 64000, false},
                             MemoryCase{4000, 64000, false}, MemoryCase{4001, 64000, true},
                             MemoryCase{DosMemoryModel::kGrantedHeapParagraphs, 64000, true},
                             // A single paragraph leaves nothing spare, which skips the test.
                             MemoryCase{1, 64000, true},
                             // 20000 bytes are 1250 paragraphs.
                             MemoryCase{1250, 20000, false}, MemoryCase{1251, 20000, true},
                             // 17 bytes need one paragraph; no minimum ever refuses.
                             MemoryCase{2, 17, true}, MemoryCase{2, 0, true},
                             MemoryCase{4000, 0, true}),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                           const MemoryCase& c = info.param;
                           // Gives names such as Heap4001Minimum64000Runs. Googletest takes only
                           // letters, digits and underscores here, and the two numbers keep the
                           // names distinct.
                           return "Heap" + std::to_string(c.heap_paragraphs) + "Minimum" +
                                  std::to_string(c.minimum) + (c.runs ? "Runs" : "IsShort");
                         });

TEST(ShellCommandTest, TheMaximumGrantReleases4094Paragraphs) {
  DosMemoryModel memory;
  ShellPlatform platform(memory);
  const std::uint16_t block = memory.BlockParagraphs();
  std::uint32_t completion = 0;

  EXPECT_EQ(RunShellCommand(platform, "true", 64000, 0777, completion), 0);
  // The default model has 4095 paragraphs above the heap's top and one of them stays, which leaves
  // 4094, or 65504 bytes, enough for the 64000 asked for.
  EXPECT_EQ(platform.block_during_run, block - 4094);
  EXPECT_EQ(memory.BlockParagraphs(), block);
}

// With less than one paragraph between the heap's top and its end there is nothing to release:
// the child runs and the block keeps its size throughout.
TEST(ShellCommandTest, LessThanAParagraphAboveTheHeapReleasesNothing) {
  for (const std::uint16_t gap : {0, 1, 15}) {
    SCOPED_TRACE(gap);
    const SegmentedAddress top{0x2000, 0x0004};
    // Both addresses share a segment, so the gap is the distance in bytes; 15 is the largest that
    // is still below one paragraph.
    const SegmentedAddress end{0x2000, static_cast<std::uint16_t>(0x0004 + gap)};
    DosMemoryModel memory(0x1000, top, end);
    ShellPlatform platform(memory);
    std::uint32_t completion = 0;

    // Succeeds although 64000 bytes are asked for, because the minimum is not tested when nothing
    // is spare.
    EXPECT_EQ(RunShellCommand(platform, "true", 64000, 0777, completion), 0);
    EXPECT_EQ(platform.runs, 1);
    EXPECT_EQ(platform.block_during_run, 0x1000);
    EXPECT_EQ(memory.BlockParagraphs(), 0x1000);
    // The heap end must come back as it was spelled, with its odd offset, not rounded to a
    // paragraph.
    EXPECT_TRUE(memory.HeapEnd() == end);
  }
}

TEST(ShellCommandTest, RefusedShrinkChangesNothing) {
  RefusingMemoryModel memory(/*refuse_shrink=*/true, /*refuse_grow=*/false);
  ShellPlatform platform(memory);
  const std::uint16_t block = memory.BlockParagraphs();
  const SegmentedAddress heap_end = memory.HeapEnd();
  std::uint32_t completion = 99;

  // The memory minimum is met here, so the refused resize is the only thing that stops the run.
  // The child must not start, and the heap end must not stay lowered.
  EXPECT_EQ(RunShellCommand(platform, "true", kMinimum, 0777, completion), kShellShrinkRefused);
  EXPECT_EQ(platform.runs, 0);
  EXPECT_EQ(completion, 0);
  EXPECT_EQ(memory.BlockParagraphs(), block);
  EXPECT_TRUE(memory.HeapEnd() == heap_end);
}

TEST(ShellCommandTest, RefusedGiveBackLeavesTheHeapEndAtItsTop) {
  RefusingMemoryModel memory(/*refuse_shrink=*/false, /*refuse_grow=*/true);
  ShellPlatform platform(memory);
  platform.child_completion = 3;
  const std::uint16_t block = memory.BlockParagraphs();
  std::uint32_t completion = 0;

  // The shrink goes through and the child runs; only growing the block afterwards fails. The
  // outcome reports that, while the completion code is still handed over.
  EXPECT_EQ(RunShellCommand(platform, "true", kMinimum, 0777, completion), kShellGiveBackRefused);
  EXPECT_EQ(platform.runs, 1);
  EXPECT_EQ(completion, 3);  // the child did run
  EXPECT_EQ(memory.BlockParagraphs(), block - 4094);
  // The block remains 4094 paragraphs short, so the old heap end would let the heap grow into
  // memory the block no longer owns.
  EXPECT_TRUE(memory.HeapEnd() == memory.HeapTop());
}

TEST(ShellCommandTest, SuccessfulRunRestoresTheBlockAndHandsBackTheCompletionCode) {
  // The codes above 00FF show that the high byte comes through as well as the low one.
  for (const std::uint16_t code : {0x0000, 0x0003, 0x00FF, 0x0102, 0x020F}) {
    SCOPED_TRACE(code);
    DosMemoryModel memory;
    ShellPlatform platform(memory);
    platform.child_completion = code;
    const std::uint16_t block = memory.BlockParagraphs();
    const SegmentedAddress heap_end = memory.HeapEnd();
    std::uint32_t completion = 0;

    // The outcome is 0 for each code: a child that ends with 3 or 0102h still counts as a
    // successful run.
    EXPECT_EQ(
        RunShellCommand(platform, "tar -rf ARC0192.TAR LIB010292.LOG", kMinimum, 0777, completion),
        0);
    EXPECT_EQ(completion, code);
    EXPECT_EQ(platform.interpreter, "/bin/sh");
    EXPECT_EQ(platform.command, "tar -rf ARC0192.TAR LIB010292.LOG");
    EXPECT_EQ(memory.BlockParagraphs(), block);
    EXPECT_TRUE(memory.HeapEnd() == heap_end);
  }
}

TEST(ShellCommandTest, TheWholeCommandReachesTheInterpreter) {
  for (const std::size_t length : {1, 123, 124, 200, 255}) {
    SCOPED_TRACE(length);
    DosMemoryModel memory;
    ShellPlatform platform(memory);
    std::string command;
    // Letters that change with the position reveal a shifted or reordered command, which a single
    // repeated character would hide.
    for (std::size_t i = 0; i < length; ++i) command += static_cast<char>('a' + i % 26);
    std::uint32_t completion = 0;

    EXPECT_EQ(RunShellCommand(platform, Text(command), kMinimum, 0777, completion), 0);
    EXPECT_EQ(platform.command, command);
  }
}

// Unset, empty or set in lower case only: the empty path, the platform's standard shell.
TEST(ShellCommandTest, WithoutComspecTheStandardShellIsAskedFor) {
  const std::vector<std::vector<std::string>> environments = {
      {}, {"PATH=/bin", "COMSPEC="}, {"PATH=/bin", "comspec=/bin/false"}};
  for (const std::vector<std::string>& environment : environments) {
    SCOPED_TRACE(::testing::PrintToString(environment));
    DosMemoryModel memory;
    ShellPlatform platform(memory);
    platform.environment = environment;
    platform.child_completion = 7;
    std::uint32_t completion = 0;
    EXPECT_EQ(RunShellCommand(platform, "true", kMinimum, 0777, completion), 0);
    EXPECT_EQ(platform.runs, 1);
    // RunShellCommand passes the empty path on and leaves the choice of shell to the platform; a
    // missing COMSPEC is not an error.
    EXPECT_EQ(platform.interpreter, "");
    EXPECT_EQ(completion, 7);
  }
}

TEST(ShellCommandTest, FindsComspecByItsUpperCaseName) {
  DosMemoryModel memory;
  ShellPlatform platform(memory);
  // Both near misses come first, so a search that ignored the stored letter case or accepted a
  // longer name would pick /bin/false.
  platform.environment = {"comspec=/bin/false", "COMSPECX=/bin/false", "COMSPEC=/bin/dash"};
  std::uint32_t completion = 0;

  EXPECT_EQ(RunShellCommand(platform, "true", kMinimum, 0777, completion), 0);
  EXPECT_EQ(platform.interpreter, "/bin/dash");
}

struct StartFailureCase {
  const char* name;
  std::vector<std::string> environment;
  int host_error;  // what the platform fails with when the interpreter is given
  std::int16_t dos_error;
};

class ShellCommandStartFailureTest : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(ShellCommandStartFailureTest, GivesTheDosErrorNumberWithTheMemoryRestored) {
  const StartFailureCase& c = GetParam();
  DosMemoryModel memory;
  ShellPlatform platform(memory);
  platform.environment = c.environment;
  // The failure is planted: this platform never looks at the interpreter's path, so the COMSPEC
  // values of the cases only illustrate the situation.
  platform.run_error = c.host_error;
  const std::uint16_t block = memory.BlockParagraphs();
  const SegmentedAddress heap_end = memory.HeapEnd();
  std::uint32_t completion = 99;

  // The host error comes back as the DOS error number, for example ENOENT as 2.
  EXPECT_EQ(RunShellCommand(platform, "true", kMinimum, 0777, completion), c.dos_error);
  EXPECT_EQ(completion, 0);
  // The block was already shrunk when the start failed, so this path has to take the memory back
  // just as a successful run does.
  EXPECT_EQ(memory.BlockParagraphs(), block);
  EXPECT_TRUE(memory.HeapEnd() == heap_end);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ShellCommandStartFailureTest,
    ::testing::Values(
        // COMSPEC names something that cannot be started.
        StartFailureCase{"MissingInterpreter", {"COMSPEC=/no/such/shell"}, ENOENT, 2},
        StartFailureCase{"InterpreterAccessDenied", {"COMSPEC=/etc"}, EACCES, 5},
        StartFailureCase{"NoMemoryForTheInterpreter", {"COMSPEC=/bin/sh"}, ENOMEM, 8}),
    [](const ::testing::TestParamInfo<StartFailureCase>& info) {
      return std::string(info.param.name);
    });

TEST(ShellCommandPointerDistanceTest, SubtractsLinearAddresses) {
  struct Case {
    SegmentedAddress a;
    SegmentedAddress b;
    // Signed and 32 bits wide, since distances reach 1114095 in either direction.
    std::int32_t distance;
  };
  // A linear address is segment * 16 + offset. 0FFF:0010 gives FFF0h + 10h = 10000h, the same as
  // 1000:0000. 0000:FFFF minus 1000:0000 is 65535 - 65536 = -1. The two FFFF:FFFF rows show that
  // addresses do not wrap at one megabyte.
  const Case cases[] = {
      {{0x1000, 0x0000}, {0x1000, 0x0000}, 0},
      {{0x1000, 0x0000}, {0x0FFF, 0x0010}, 0},  // two spellings of one address
      {{0x1001, 0x0000}, {0x1000, 0x0000}, 16},
      {{0x1000, 0x0001}, {0x1000, 0x0000}, 1},
      {{0x1000, 0x0000}, {0x1001, 0x0000}, -16},
      {{0x0000, 0xFFFF}, {0x1000, 0x0000}, 0xFFFF - 0x10000},
      {{0xFFFF, 0xFFFF}, {0x0000, 0x0000}, 0xFFFF * 16 + 0xFFFF},
      {{0x0000, 0x0000}, {0xFFFF, 0xFFFF}, -(0xFFFF * 16 + 0xFFFF)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointerDistance(c.a, c.b), c.distance)
        << c.a.segment << ':' << c.a.offset << " - " << c.b.segment << ':' << c.b.offset;
  }
}

TEST(ShellCommandResizeTest, ReportsTheRefusalAndTheLargestGrant) {
  RefusingMemoryModel memory(/*refuse_shrink=*/false, /*refuse_grow=*/true);
  const std::uint16_t block = memory.BlockParagraphs();

  std::uint16_t smaller = block - 100;
  EXPECT_TRUE(ResizeMemoryBlock(memory, smaller));
  // A granted request leaves the argument as it was passed in.
  EXPECT_EQ(smaller, block - 100);
  EXPECT_EQ(memory.BlockParagraphs(), block - 100);

  std::uint16_t larger = block;
  EXPECT_FALSE(ResizeMemoryBlock(memory, larger));
  // Asking for the full size again is refused, and the argument drops from block to block - 100,
  // the size the block still has.
  EXPECT_EQ(larger, block - 100);
  EXPECT_EQ(memory.BlockParagraphs(), block - 100);
}

TEST(DosMemoryModelTest, TheMaximumGrantHasAnEmptyHeapWith4095ParagraphsAboveIt) {
  DosMemoryModel memory;
  EXPECT_EQ(PointerDistance(memory.HeapEnd(), memory.HeapTop()), 4095 * 16);
  // The heap is the last region of the block.
  DosMemoryModel no_heap(0);
  // The two models differ only in their heap, so the difference in size is the heap's own 4095
  // paragraphs. With the heap last and its top in the same place, shrinking the block by no more
  // than that gives up heap space and nothing else.
  EXPECT_EQ(memory.BlockParagraphs() - no_heap.BlockParagraphs(), 4095);
  EXPECT_TRUE(no_heap.HeapTop() == memory.HeapTop());
}

}  // namespace
}  // namespace zavo::dos
