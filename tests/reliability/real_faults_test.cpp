// Real faults on real file systems, with the built program: a full disk, a log or a library log
// on another file system than the current directory, a read-only log, a read-only directory, a
// directory in the log's place, and a log of more than 4 GiB. The small file systems are tmpfs
// mounts, which need root; without it those tests are skipped.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"
#include "text/string_helpers.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

// A tmpfs mounted on a new directory for the life of the object, owned by root and writable by
// root alone (a new tmpfs is writable by every user, which a root run refuses to work in).
class Tmpfs {
 public:
  Tmpfs(const fs::path& directory, const std::string& size) : directory_(directory) {
    fs::create_directories(directory);
    if (geteuid() != 0) {
      why_not_ = "not running as root";
      return;
    }
    const std::string options = "size=" + size + ",mode=0755";
    if (mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_not_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~Tmpfs() {
    if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  bool MakeReadOnly() {
    return mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path directory_;
  bool mounted_ = false;
  std::string why_not_;
};

#define MOUNT_OR_SKIP(tmpfs)                                              \
  if (!(tmpfs).mounted()) {                                               \
    GTEST_SKIP() << "needs root to mount a tmpfs: " << (tmpfs).why_not(); \
  }

bool EndsWithLine(const std::string& output, const std::string& pattern) {
  return std::regex_search(output, std::regex("(^|\n)" + pattern + "\n$"));
}

using Names = std::vector<std::string>;

// Compares file contents without printing whole logs.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const std::size_t at =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin();
  return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at byte " << at;
}

// Lines that /FIX widens twenty-fold: three bytes each, on the 64-byte grid.
std::string NarrowLog(int lines) {
  std::string log;
  for (int i = 0; i < lines; ++i) log += "X\r\n";
  return log;
}

TEST(RealFaultsDiskFullTest, WhileWritingTheRewrittenLog) {
  ScratchDir base;
  Tmpfs current(base / "CWD", "64k");
  MOUNT_OR_SKIP(current);
  const std::string log = NarrowLog(1344);  // 4032 bytes; fixed, 86016 bytes
  base.Write("CALLER", log);
  const std::string log_path = (base / "CALLER").string();
  const ProcessResult result = RunZavo(base / "CWD", {log_path, "/FIX"});
  EXPECT_TRUE(EndsWithLine(result.output, "Runtime error 101 at (write|flush) ZAVOLOG\\.TMP\\."))
      << result.output;
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_TRUE(SameBytes(base.Read("CALLER"), log));
  // The next run that ends through the clean-up removes the partial copy (here one that finds
  // no log, since the partial copy leaves too little room for the pre-flight check).
  const ProcessResult next = RunZavo(base / "CWD", {"MISSING", "/FIX"});
  EXPECT_EQ(next.exit_code, 1) << next.output;
  EXPECT_EQ(NamesIn(base / "CWD"), Names{});
}

// Bare LF empty lines double in size when they are written with CR LF.
TEST(RealFaultsDiskFullTest, WhileWritingTheMovedLines) {
  ScratchDir base;
  Tmpfs current(base / "CWD", "36k");
  MOUNT_OR_SKIP(current);
  // The last records are dated, so the backward scan finds 01-15-92 at once.
  std::string log = "11-17-91 (10:00)  OLD CALLER\n";
  const std::string young = Records({"01-14-92 (10:00)  YOUNG", "01-15-92 (10:00)  LAST"});
  log += std::string(20480 - log.size() - young.size(), '\n') + young;
  base.Write("CALLER", log);
  base.Write("MOVE.CMD", "true $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
  const ProcessResult result = RunZavo(
      base / "CWD", {(base / "CALLER").string(), "/MOVE", "30", (base / "MOVE.CMD").string()});
  EXPECT_TRUE(EndsWithLine(result.output, "Runtime error 101 at (write|flush) MOVELOG\\.TMP\\."))
      << result.output;
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_TRUE(SameBytes(base.Read("CALLER"), log));
  EXPECT_FALSE(fs::exists(base / "CWD" / "LIB111791.LOG"));
  EXPECT_EQ(NamesIn(base.path()), (Names{"CALLER", "CWD", "MOVE.CMD"}));
}

// The entry and its separator fit only in part: the part that reached the disk is taken back,
// as nothing follows it.
TEST(RealFaultsDiskFullTest, WhileAppendingAnEntry) {
  ScratchDir base;
  Tmpfs full(base / "FULL", "4k");
  MOUNT_OR_SKIP(full);
  const std::string log = NumberedLog(63);  // 4032 bytes: room for the entry, not the separator
  WriteFile(base / "FULL" / "CALLER", log);
  const ProcessResult result =
      RunZavo(base.path(), {(base / "FULL" / "CALLER").string(), "/APPEND", "Backup", "/MARKER"});
  EXPECT_TRUE(EndsWithLine(result.output, "Runtime error 101 at (write|flush|close) .*CALLER\\."))
      << result.output;
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_TRUE(SameBytes(ReadFile(base / "FULL" / "CALLER"), log));
}

// Free bytes on the file system of `directory`, as the program measures them.
std::int64_t FreeBytes(const fs::path& directory) {
  struct statvfs vfs {};
  EXPECT_EQ(statvfs(directory.c_str(), &vfs), 0);
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

// /SPLIT checks the free space where the split files go, not only in the current directory,
// and refuses before it makes a file.
TEST(RealFaultsDiskFullTest, SplitChecksTheFreeSpaceWhereItWrites) {
  ScratchDir base;
  Tmpfs full(base / "FULL", "64k");
  MOUNT_OR_SKIP(full);
  const std::string log = NumberedLog(640, {400});  // 40960 bytes: the copies do not fit
  WriteFile(base / "FULL" / "CALLER", log);
  const std::int64_t free = FreeBytes(base / "FULL");
  const ProcessResult result =
      RunZavo(base.path(), {(base / "FULL" / "CALLER").string(), "/SPLIT"});
  EXPECT_TRUE(result.output.ends_with(
      "Split log into two semi-equal files...\n"
      "Error: insufficent drive space for temporary log file. Nothing done.\n"
      "Note: 61440 bytes are needed in \"" +
      (base / "FULL").string() + "\" (one and a half times the log's size); " +
      std::to_string(free) + " are free.\n" + ExitLine(1)))
      << result.output;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(SameBytes(ReadFile(base / "FULL" / "CALLER"), log));
  EXPECT_EQ(NamesIn(base / "FULL"), Names{"CALLER"});
}

// Bare LF line ends double in the split files (CR LF), past what the check foresaw: the split
// fails on the full disk and removes the partial files it made.
TEST(RealFaultsDiskFullTest, WhileWritingTheSplitFilesRemovesThem) {
  ScratchDir base;
  Tmpfs full(base / "FULL", "56k");
  MOUNT_OR_SKIP(full);
  const std::string log(20480, '\n');  // 320 records' worth; 40960 bytes once split
  WriteFile(base / "FULL" / "CALLER", log);
  ASSERT_GE(FreeBytes(base / "FULL"), 30720);
  ASSERT_LT(FreeBytes(base / "FULL"), 40960);
  base.Write("CALLER.1", "an older file beside the current directory");
  const ProcessResult result =
      RunZavo(base.path(), {(base / "FULL" / "CALLER").string(), "/SPLIT"});
  EXPECT_TRUE(EndsWithLine(result.output, "Runtime error 101 at (write|close) .*CALLER\\.[12]\\."))
      << result.output;
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_TRUE(SameBytes(ReadFile(base / "FULL" / "CALLER"), log));
  EXPECT_EQ(NamesIn(base / "FULL"), Names{"CALLER"});
  EXPECT_EQ(base.Read("CALLER.1"), "an older file beside the current directory");
}

// The log on a full file system, the current directory elsewhere: the room for the copy beside
// the log is checked before the work, as the current directory's is, and nothing is made.
TEST(RealFaultsDiskFullTest, BesideTheLogIsFoundBeforeTheWork) {
  ScratchDir base;
  Tmpfs full(base / "FULL", "64k");
  MOUNT_OR_SKIP(full);
  // 600 records (38400 bytes), of which /PURGE would keep 599: no room for the copy beside it.
  std::vector<std::string> lines = {"11-17-91 (10:00)  OLD CALLER"};
  for (int n = 1; n < 600; ++n) lines.push_back("01-15-92 (10:00)  CALLER " + std::to_string(n));
  const std::string log = Records(lines);
  WriteFile(base / "FULL" / "CALLER", log);
  const std::int64_t free = FreeBytes(base / "FULL");
  const std::string refusal =
      "Error: insufficent drive space for temporary log file. Nothing done.\n"
      "Note: 57600 bytes are needed in \"" +
      (base / "FULL").string() + "\" (one and a half times the log's size); " +
      std::to_string(free) + " are free.\n";
  const std::string log_path = (base / "FULL" / "CALLER").string();
  base.Write("MOVE.CMD", "true $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
  const struct {
    std::vector<std::string> arguments;
    std::string title;
    std::string end = ExitLine(1);
  } cases[] = {
      {{log_path, "/PURGE", "30"}, "Purge old entries from the caller log...\n"},
      {{log_path, "/MOVE", "30", "MOVE.CMD"},
       "Move old entries from the caller log into archive...\n"},
      {{log_path, "/FIX"},
       "Fix log to conform to the PCBoard standard log of 62 char per line...\n"},
      {{log_path, "/DRY", "/PURGE", "30"},
       "Purge old entries from the caller log...\n",
       "Dry run: nothing on disk was changed; a real run would end with the exit code below.\n" +
           ExitLine(1)},
  };
  for (const auto& c : cases) {
    const ProcessResult result = RunZavo(base.path(), c.arguments);
    EXPECT_TRUE(result.output.ends_with(c.title + refusal + c.end)) << result.output;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(SameBytes(ReadFile(base / "FULL" / "CALLER"), log));
    EXPECT_EQ(NamesIn(base / "FULL"), Names{"CALLER"});
    EXPECT_EQ(NamesIn(base.path()), (Names{"FULL", "MOVE.CMD"}));
  }
  // A link to the log: the room is needed beside its target.
  fs::create_symlink(base / "FULL" / "CALLER", base / "LINK");
  const ProcessResult linked = RunZavo(base.path(), {"LINK", "/PURGE", "30"});
  EXPECT_TRUE(
      linked.output.ends_with("Purge old entries from the caller log...\n" + refusal + ExitLine(1)))
      << linked.output;
  EXPECT_TRUE(SameBytes(ReadFile(base / "FULL" / "CALLER"), log));
  // An entry needs no copy of the log: it is appended.
  const ProcessResult append = RunZavo(base.path(), {log_path, "/APPEND", "Backup"});
  EXPECT_EQ(append.exit_code, 0) << append.output;
}

TEST(RealFaultsOtherFileSystemTest, TheLogIsReplacedByACopyBesideIt) {
  ScratchDir base;
  Tmpfs current(base / "CWD", "1m");
  MOUNT_OR_SKIP(current);
  base.Write("CALLER", NarrowLog(640));
  const ProcessResult result = RunZavo(base / "CWD", {(base / "CALLER").string(), "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(SameBytes(base.Read("CALLER"), Records(std::vector<std::string>(640, "X"))));
  EXPECT_EQ(NamesIn(base.path()), (Names{"CALLER", "CWD"}));
  EXPECT_EQ(NamesIn(base / "CWD"), Names{});
}

TEST(RealFaultsOtherFileSystemTest, TheLibraryLogIsCopiedThere) {
  ScratchDir base;
  Tmpfs current(base / "CWD", "1m");
  MOUNT_OR_SKIP(current);
  const std::string old = Records({"11-17-91 (10:00)  OLD CALLER", "   Minutes used: 5",
                                   "11-18-91 (10:00)  OLD", "01-14-92 (10:00)  YOUNG CALLER",
                                   "   Minutes used: 7", "01-15-92 (10:00)  LAST CALLER"});
  WriteFile(base / "CWD" / "CALLER", old);
  WriteFile(base / "CWD" / "MOVE.CMD", "true $ #\r\nARCmmyy.PAK\r\n../LIBmmddyy.LOG\r\n");
  const ProcessResult result = RunZavo(base / "CWD", {"CALLER", "/MOVE", "30", "MOVE.CMD"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(base.Read("LIB111791.LOG"), old.substr(0, 3 * 64));
  EXPECT_EQ(ReadFile(base / "CWD" / "CALLER"), old.substr(3 * 64));
  EXPECT_EQ(NamesIn(base.path()), (Names{"CWD", "LIB111791.LOG"}));
  EXPECT_EQ(NamesIn(base / "CWD"), (Names{"CALLER", "MOVE.CMD"}));
}

// Two nodes' logs in one directory on a tmpfs, each node's run started at the same moment from
// its own archive directory on the disk: each log ends with its own content, and the users'
// files beside them stay.
TEST(RealFaultsOtherFileSystemTest, TwoLogsInOneDirectoryRewrittenAtOnceKeepTheirOwnContent) {
  ScratchDir base;
  Tmpfs nodes(base / "NODES", "16m");
  MOUNT_OR_SKIP(nodes);
  constexpr int kLines = 20000;
  for (int trial = 0; trial < 10; ++trial) {
    for (const char* node : {"N1", "N2"}) {
      std::string log;
      for (int i = 0; i < kLines; ++i) log += std::string(node) + "\r\n";
      WriteFile(base / "NODES" / node, log);
      fs::create_directories(base / ("A" + std::string(node)));
    }
    WriteFile(base / "NODES" / "zavolog.tmp", "A USER'S FILE\n");
    std::vector<FILE*> runs;
    for (const char* node : {"N1", "N2"}) {
      const std::string command = "cd '" + (base / ("A" + std::string(node))).string() +
                                  "' && exec '" + ZAVO_BINARY + "' '" +
                                  (base / "NODES" / node).string() + "' /FIX >/dev/null 2>&1";
      runs.push_back(popen(command.c_str(), "r"));
    }
    for (FILE* run : runs) {
      ASSERT_NE(run, nullptr);
      const int status = pclose(run);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << trial;
    }
    for (const char* node : {"N1", "N2"}) {
      EXPECT_TRUE(SameBytes(ReadFile(base / "NODES" / node),
                            Records(std::vector<std::string>(kLines, node))))
          << node << " trial " << trial;
    }
    EXPECT_EQ(ReadFile(base / "NODES" / "zavolog.tmp"), "A USER'S FILE\n");
    EXPECT_EQ(NamesIn(base / "NODES"), (Names{"N1", "N2", "zavolog.tmp"}));
  }
}

struct RefusalCase {
  std::string title;
  std::vector<std::string> arguments;
  std::string last_line;  // a pattern
  int exit_code;
};

class RealFaultsReadOnlyLogTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RealFaultsReadOnlyLogTest, StaysAsItWas) {
  const RefusalCase& c = GetParam();
  ScratchDir dir;
  const std::string log = Records({"11-17-91 (10:00)  OLD", "   x", "01-14-92 (10:00)  YOUNG",
                                   "   y", "01-15-92 (10:00)  LAST"});
  dir.Write("CALLER", log);
  dir.Write("MOVE.CMD", "true $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
  MakeReadOnly(dir / "CALLER");
  const ProcessResult result = RunZavo(dir.path(), c.arguments);
  EXPECT_TRUE(EndsWithLine(result.output, c.last_line)) << result.output;
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(dir.Read("CALLER"), log);
  EXPECT_FALSE(dir.Exists("LIB111791.LOG")) << "moved lines in two places";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RealFaultsReadOnlyLogTest,
    ::testing::Values(
        RefusalCase{"Fix", {"CALLER", "/FIX"}, "Program Exit Code/Returned Errorlevel: 1", 1},
        RefusalCase{"Purge",
                    {"CALLER", "/PURGE", "30"},
                    "Runtime error 5 at delete CALLER\\.\nNote: caller log \"CALLER\" could not be "
                    "replaced: it is read-only \\(its owner write bit is clear\\)\\.",
                    5},
        RefusalCase{"Move",
                    {"CALLER", "/MOVE", "30", "MOVE.CMD"},
                    "Runtime error 5 at delete CALLER\\.\nNote: caller log \"CALLER\" could not be "
                    "replaced: it is read-only \\(its owner write bit is clear\\)\\.",
                    5},
        RefusalCase{
            "Append",
            {"CALLER", "/APPEND", "Hello"},
            "Note: caller log \"CALLER\" could not be opened for append: it is read-only "
            "\\(its owner write bit is clear\\)\\.\nProgram Exit Code/Returned Errorlevel: 1",
            1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.title; });

TEST(RealFaultsReadOnlyDirectoryTest, TheLogsDirectoryRefusesTheReplacement) {
  ScratchDir base;
  Tmpfs readonly(base / "RO", "1m");
  MOUNT_OR_SKIP(readonly);
  const std::string log = NarrowLog(640);
  WriteFile(base / "RO" / "CALLER", log);
  ASSERT_TRUE(readonly.MakeReadOnly()) << std::strerror(errno);
  // Root passes every permission check; a read-only mount stops it too.
  const ProcessResult result = RunZavo(base.path(), {(base / "RO" / "CALLER").string(), "/FIX"});
  const std::string shown = "\"" + text::UpperText(Text((base / "RO" / "CALLER").string())).Str();
  EXPECT_TRUE(result.output.ends_with(
      "Warning: could not delete old caller log " + shown +
      "\".\nWarning: could not rename temp caller log to " + shown + "\".\nNote: caller log " +
      shown + "\" could not be replaced: Read-only file system.\n Done.\n" + ExitLine(1)))
      << result.output;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(SameBytes(ReadFile(base / "RO" / "CALLER"), log));
  EXPECT_EQ(NamesIn(base.path()), (Names{"RO"}));
}

TEST(RealFaultsReadOnlyDirectoryTest, TheCurrentDirectoryRefusesTheTemporaryFile) {
  ScratchDir base;
  Tmpfs readonly(base / "RO", "1m");
  MOUNT_OR_SKIP(readonly);
  ASSERT_TRUE(readonly.MakeReadOnly()) << std::strerror(errno);
  const std::string log = NarrowLog(640);
  base.Write("CALLER", log);
  const ProcessResult result = RunZavo(base / "RO", {(base / "CALLER").string(), "/FIX"});
  EXPECT_TRUE(result.output.ends_with(
      "Error: could not create temporary caller log \"ZAVOLOG.TMP\".\nNote: \"ZAVOLOG.TMP\" could "
      "not be created in \"" +
      (base / "RO").string() + "\": Read-only file system.\n" + ExitLine(1)))
      << result.output;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(SameBytes(base.Read("CALLER"), log));
}

TEST(RealFaultsTest, ALogReplacedByADirectoryIsNotFound) {
  ScratchDir dir;
  fs::create_directory(dir / "CALLER");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_TRUE(result.output.ends_with("Error: caller log \"CALLER\" not found. Nothing done.\n" +
                                      ExitLine(1)))
      << result.output;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(fs::is_directory(dir / "CALLER"));
}

// A sparse log of more than 4 GiB: its sizes and offsets need 64 bits. Its first 4 GiB are NUL
// bytes without a line end, which read as one line (cut to 255 characters), undated, so /PURGE
// counts it as one old line; the dated lines at the end decide the cut.
TEST(RealFaultsTest, ALogOfMoreThanFourGibibytesIsPurgedEndToEnd) {
  ScratchDir base;
  const std::uintmax_t sparse = (std::uintmax_t{4} << 30) + 64 * 1024;
  Tmpfs current(base / "CWD", "8g");  // room for one and a half times the log, by the check
  struct statvfs space;
  const bool room = statvfs(base.path().c_str(), &space) == 0 &&
                    space.f_bavail * space.f_frsize > sparse / 2 + sparse;
  if (!current.mounted() && !room) {
    GTEST_SKIP() << "needs 6 GiB free here or root to mount a tmpfs: " << current.why_not();
  }
  const fs::path cwd = current.mounted() ? base / "CWD" : base.path();
  const std::string tail = "\r\n" + Records({"11-17-91 (10:00)  OLD", "01-14-92 (10:00)  YOUNG",
                                             "   Minutes used: 7", "01-15-92 (10:00)  LAST"});
  {
    std::ofstream out(base / "CALLER", std::ios::binary);
    out.seekp(static_cast<std::streamoff>(sparse - 2));  // the tail ends on the 64-byte grid
    out << tail;
  }
  const std::uintmax_t size = fs::file_size(base / "CALLER");
  ASSERT_EQ(size % 64, 0u);
  ASSERT_GT(size, std::uintmax_t{1} << 32);
  const ProcessResult result = RunZavo(cwd, {(base / "CALLER").string(), "/PURGE", "30"});
  EXPECT_TRUE(
      result.output.ends_with("Lines purged from caller log: 2. Lines kept: 3.\n" + ExitLine(0)))
      << result.output.substr(result.output.size() > 300 ? result.output.size() - 300 : 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(base.Read("CALLER"), tail.substr(2 + 64));
}

}  // namespace
}  // namespace zavo::testing
