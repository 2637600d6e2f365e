// Names swapped after the check, in the instant before the run opens them, and names planted
// as hard links: the whole program on a real directory. A FIFO put in place of the log, a
// record a run leaves, a library log a record names or the move command file never holds the
// run: it ends, and nothing changes. A second name (a hard link) of another file, given the name
// of a run's record, is neither read nor removed, nor is any file it names. Each case judges
// from the files: their bytes, their names, what is left in the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/host_shell.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/swap_before_open.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

using SwapBeforeOpenPlatform = SwapBeforeOpen<TestPlatform>;

// A record of a run ended by /MOVE between the library log's placement and the log's
// replacement: the library log `library` (full name) and its directory, as a run writes it.
std::string PendingLibraryRecord(const fs::path& library) {
  struct stat file {};
  struct stat directory {};
  EXPECT_EQ(stat(library.c_str(), &file), 0);
  EXPECT_EQ(stat(library.parent_path().c_str(), &directory), 0);
  return std::to_string(file.st_dev) + " " + std::to_string(file.st_ino) + " " +
         std::to_string(directory.st_dev) + " " + std::to_string(directory.st_ino) + "\n" +
         library.string() + "\n";
}

// The caller log and its neighbours: a fixed log of six calls, LIB.LOG holding its first two
// (what an earlier /MOVE placed), and a move command file.
struct Node {
  ScratchDir dir;
  const std::string log = NumberedLog(6);
  const std::string library = NumberedLog(2);

  Node() {
    dir.Write("CALLER", log);
    dir.Write("LIB.LOG", library);
    dir.Write("MOVE.CMD", std::string(HostCommands().succeed) + "\r\nARCmmyy.TAR\r\nLIB.LOG\r\n");
  }
  // Puts a FIFO in place of `name`, whose file goes on under the name HIDDEN.
  void SwapForFifo(const std::string& name) const {
    fs::rename(dir / name, dir / "HIDDEN");
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
  }
  std::vector<std::string> Names() const { return NamesIn(dir.path()); }
};

struct FifoSwap {
  const char* title;
  std::vector<std::string> arguments;
  const char* swapped;  // the name that turns into a FIFO at its first open
  std::optional<dos::OpenMode> mode;
  const char* record;  // a run's record beside the log, made before the run, or null
  bool run_goes_on;    // a record that is no run's is left, and the run goes on
  bool record_goes;    // the record proves nothing of a FIFO: it goes, the FIFO stays
};

class FifoSwapEndToEnd : public ::testing::TestWithParam<FifoSwap> {};

TEST_P(FifoSwapEndToEnd, TheRunEndsAndChangesNothing) {
  const FifoSwap& c = GetParam();
  Node node;
  if (c.record != nullptr) {
    const std::string record = c.record;
    node.dir.Write(record, record.starts_with("ZAVOLIB.")
                               ? PendingLibraryRecord(node.dir / "LIB.LOG")
                               : node.log + Record("A CALL THE EARLIER RUN DID NOT CARRY"));
  }
  const std::string before = node.dir.Read(c.swapped);
  std::vector<std::string> names_after = node.Names();
  names_after.push_back("HIDDEN");
  if (c.record_goes) std::erase(names_after, std::string(c.record));
  std::sort(names_after.begin(), names_after.end());
  SwapBeforeOpenPlatform platform(c.swapped, c.mode, [&] { node.SwapForFifo(c.swapped); });
  platform.fixed_now = At(1992, 1, 15, 14, 5);
  platform.environment = ShellEnvironment();

  const RunResult result = RunInDirectory(node.dir.path(), platform, c.arguments);
  ASSERT_TRUE(platform.swapped()) << result.output;
  EXPECT_EQ(result.exit_code == 0, c.run_goes_on) << result.output;
  EXPECT_TRUE(fs::is_fifo(node.dir / c.swapped));
  EXPECT_EQ(node.dir.Read("HIDDEN"), before);
  EXPECT_EQ(node.Names(), names_after) << result.output;
  if (std::string(c.swapped) != "CALLER") {
    EXPECT_EQ(node.dir.Read("CALLER"), node.log);
  }
  if (std::string(c.swapped) != "LIB.LOG") {
    EXPECT_EQ(node.dir.Read("LIB.LOG"), node.library);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryOpen, FifoSwapEndToEnd,
    ::testing::Values(
        FifoSwap{"LogAtItsFirstOpenByFix", {"CALLER", "/FIX"}, "CALLER", {}, nullptr, false, false},
        FifoSwap{"LogAtItsFirstOpenByPurge",
                 {"CALLER", "/PURGE", "30"},
                 "CALLER",
                 {},
                 nullptr,
                 false,
                 false},
        FifoSwap{"LogAtTheAppendsOpen",
                 {"CALLER", "/APPEND", "hello"},
                 "CALLER",
                 dos::OpenMode::kAppend,
                 nullptr,
                 false,
                 false},
        FifoSwap{"MoveCommandFile",
                 {"CALLER", "/MOVE", "0", "MOVE.CMD"},
                 "MOVE.CMD",
                 {},
                 nullptr,
                 false,
                 false},
        FifoSwap{"EarlierCarrysRecord",
                 {"CALLER", "/FIX"},
                 "ZAVOREC.384.CALLER",
                 {},
                 "ZAVOREC.384.CALLER",
                 true,
                 false},
        FifoSwap{"PendingLibraryRecord",
                 {"CALLER", "/FIX"},
                 "ZAVOLIB.CALLER",
                 {},
                 "ZAVOLIB.CALLER",
                 true,
                 false},
        FifoSwap{"LibraryLogThatARecordNames",
                 {"CALLER", "/FIX"},
                 "LIB.LOG",
                 {},
                 "ZAVOLIB.CALLER",
                 true,
                 true}),
    [](const ::testing::TestParamInfo<FifoSwap>& info) { return std::string(info.param.title); });

// ---- Hard links named as a run's records. ----

// Where fs.protected_hardlinks=0 a user who may write the log's directory can give a file it does
// not own a second name there; the test plants the link as such a user could. The file is a
// 0600 file of the log's owner (root, in CI) in another directory, its bytes chosen so that a
// run trusting the name would act on them: a record naming VICTIM, whose bytes the log begins
// with (a library log the run would remove), or the log followed by the file's secret (which a
// carry would append to the log).
struct HardLinkedRecord {
  const char* title;
  const char* name;  // the record's name beside the log
};

class HardLinkedRecordEndToEnd : public ::testing::TestWithParam<HardLinkedRecord> {};

TEST_P(HardLinkedRecordEndToEnd, IsNeitherReadNorRemovedNorIsTheFileItNames) {
  const HardLinkedRecord& c = GetParam();
  Node node;
  const fs::path etc = node.dir / "etc";
  const fs::path victim = etc / "VICTIM";
  const fs::path secret = etc / "SECRET";
  node.dir.Write("etc/VICTIM", node.library);
  const std::string name = c.name;
  const std::string text = name.starts_with("ZAVOREC.")
                               ? node.log + Record("TOP SECRET: THE ROOT PASSWORD")
                               : PendingLibraryRecord(victim);
  node.dir.Write("etc/SECRET", text);
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  fs::create_hard_link(secret, node.dir / name);
  const std::vector<std::string> names = node.Names();

  const ProcessResult result = RunZavo(node.dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.find("Note:"), std::string::npos) << result.output;
  EXPECT_EQ(node.dir.Read("CALLER"), node.log);
  EXPECT_EQ(node.Names(), names);
  EXPECT_TRUE(fs::equivalent(secret, node.dir / name));
  EXPECT_EQ(node.dir.Read("etc/SECRET"), text);
  EXPECT_EQ(node.dir.Read("etc/VICTIM"), node.library);
}

INSTANTIATE_TEST_SUITE_P(EveryRecord, HardLinkedRecordEndToEnd,
                         ::testing::Values(HardLinkedRecord{"PendingLibrary", "ZAVOLIB.CALLER"},
                                           HardLinkedRecord{"LibraryToArchive", "ZAVOARC.CALLER"},
                                           HardLinkedRecord{"EarlierCarry", "ZAVOREC.384.CALLER"}),
                         [](const ::testing::TestParamInfo<HardLinkedRecord>& info) {
                           return std::string(info.param.title);
                         });

// The log's directory turned into a link to another directory between its open and the open of
// a file in it (the lock file's, the log's, a record's): the run works in the directory it opened
// or ends, and nothing in the other directory is read into the log, changed, made or removed.
TEST(SwappedDirectoryEndToEnd, NothingOfTheOtherDirectoryIsReadChangedOrRemoved) {
  const struct {
    const char* at;  // the file whose open the directory's swap comes before
    dos::OpenMode mode;
  } cases[] = {
      {"ZAVOLCK.CALLER", dos::OpenMode::kCreateNew},
      {"CALLER", dos::OpenMode::kReadNoFollow},
      {"ZAVOARC.CALLER", dos::OpenMode::kReadNoFollow},
      {"ZAVOLIB.CALLER", dos::OpenMode::kReadNoFollow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    ScratchDir dir;
    fs::create_directory(dir / "node");
    fs::create_directory(dir / "other");
    dir.Write("node/CALLER", NumberedLog(6));
    const std::string secret = NumberedLog(3) + "TOP SECRET\r\n";
    dir.Write("other/CALLER", secret);
    dir.Write("other/ZAVOLIB.CALLER", "1 2 3 4\n" + (dir / "other/CALLER").string() + "\n");
    const std::vector<std::string> other_names = NamesIn(dir / "other");
    SwapBeforeOpenPlatform platform(c.at, c.mode, [&] {
      fs::rename(dir / "node", dir / "moved");
      fs::create_directory_symlink(dir / "other", dir / "node");
    });
    platform.fixed_now = At(1992, 1, 15, 14, 5);
    platform.environment = ShellEnvironment();
    const RunResult result = RunInDirectory(dir.path(), platform, {"node/CALLER", "/PURGE", "30"});
    ASSERT_TRUE(platform.swapped()) << result.output;
    EXPECT_EQ(NamesIn(dir / "other"), other_names) << result.output;
    EXPECT_EQ(dir.Read("other/CALLER"), secret) << result.output;
    EXPECT_EQ(dir.Read("moved/CALLER").find("SECRET"), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace zavo::testing
