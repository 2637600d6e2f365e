// Who can keep a run waiting, end to end: the built program run by root on the BBS user's node
// (support/test_accounts.h), while a second user who may only read the log and its directory
// holds every kernel lock a reader can take on them. Only the log's writers can hold a run's
// lock, so the run finishes at once. A lock file that a killed run left is taken over, and one
// that no run made is refused. Skipped when not run as root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/test_accounts.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBbs = kTestBbsUser;
constexpr uid_t kOther = kTestOtherUser;

// What /PURGE 30 keeps of DatedLog(): its last three records.
std::string KeptPart() { return DatedLog().substr(3 * 64); }

#define ROOT_OR_SKIP()                                                   \
  if (const std::string why = WhyNoRootRunsAmongUsers(); !why.empty()) { \
    GTEST_SKIP() << why;                                                 \
  }

// Every lock a process that may only read `path` can take on it: flock, and an fcntl read lock
// over the whole file. True when both are held.
bool LockAsReader(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct flock range {};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &range) == 0;
}

// A process of user kOther that holds the reader's locks on `paths` until it is stopped; it
// says whether it holds them all before the test goes on.
class ReaderHoldingLocks {
 public:
  explicit ReaderHoldingLocks(const std::vector<fs::path>& paths) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(stop_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(stop_[1]);
      bool held = setgroups(0, nullptr) == 0 && setresgid(kOther, kOther, kOther) == 0 &&
                  setresuid(kOther, kOther, kOther) == 0;
      for (const fs::path& path : paths) held = held && LockAsReader(path);
      const char said = held ? 'y' : 'n';
      (void)!write(ready[1], &said, 1);
      char end;
      (void)!read(stop_[0], &end, 1);  // until the test closes its end
      _exit(0);
    }
    close(ready[1]);
    close(stop_[0]);
    char said = 'n';
    holds_ = read(ready[0], &said, 1) == 1 && said == 'y';
    close(ready[0]);
  }
  ~ReaderHoldingLocks() {
    close(stop_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool holds() const { return holds_; }

 private:
  pid_t pid_ = -1;
  int stop_[2] = {-1, -1};
  bool holds_ = false;
};

// The BBS user's node: a 0755 directory and a 0644 log, both readable by every user.
struct Node {
  ScratchDir dir;
  fs::path node = dir / "n1";
  explicit Node(const std::string& log) {
    fs::create_directories(node);
    EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(chmod(node.c_str(), 0755), 0);
    EXPECT_EQ(chown(node.c_str(), kBbs, kBbs), 0);
    WriteFile(Log(), log);
    EXPECT_EQ(chmod(Log().c_str(), 0644), 0);
    EXPECT_EQ(chown(Log().c_str(), kBbs, kBbs), 0);
  }
  fs::path Log() const { return node / "CALLER"; }
};

struct HolderCase {
  const char* name;
  std::vector<std::string> operation;
  std::string log;
  std::string after;
};

TEST(LockHoldersEndToEnd, AReaderHoldingEveryLockItCanTakeKeepsNoRunWaiting) {
  ROOT_OR_SKIP();
  const std::string entry = Record("      ZAVO: hello");
  const HolderCase cases[] = {
      {"append", {"/APPEND", "/NOINFO", "hello"}, NumberedLog(10), NumberedLog(10) + entry},
      {"purge", {"/PURGE", "30"}, DatedLog(), KeptPart()},
  };
  for (const HolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Node node(c.log);
    ReaderHoldingLocks reader({node.Log(), node.node});
    ASSERT_TRUE(reader.holds());
    std::vector<std::string> arguments = {"CALLER"};
    arguments.insert(arguments.end(), c.operation.begin(), c.operation.end());
    const ProcessResult result = RunZavo(node.node, arguments);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output.find("Waiting"), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(node.Log()), c.after);
    EXPECT_EQ(NamesIn(node.node), std::vector<std::string>{"CALLER"});
  }
}

TEST(LockHoldersEndToEnd, AKilledRunsLockFileIsTakenOverAndRemoved) {
  ROOT_OR_SKIP();
  for (const char* name : {"ZAVOLCK", "ZAVOLCK.CALLER"}) {
    SCOPED_TRACE(name);
    Node node(NumberedLog(10));
    // What a killed run of the BBS user leaves: its empty 0600 file, held by nobody.
    const fs::path left = node.node / name;
    WriteFile(left, "");
    ASSERT_EQ(chmod(left.c_str(), 0600), 0);
    ASSERT_EQ(chown(left.c_str(), kBbs, kBbs), 0);
    const ProcessResult result = RunZavo(node.node, {"CALLER", "/APPEND", "/NOINFO", "hello"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output.find("Waiting"), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(node.Log()), NumberedLog(10) + Record("      ZAVO: hello"));
    EXPECT_EQ(NamesIn(node.node), std::vector<std::string>{"CALLER"});
  }
}

TEST(LockHoldersEndToEnd, ALockFileNameThatLeadsToARootFileIsRefused) {
  ROOT_OR_SKIP();
  Node node(NumberedLog(10));
  const fs::path precious = node.dir / "precious";
  WriteFile(precious, "root's own\n");
  // The BBS user plants a link under the log's lock file name, in its own directory.
  const fs::path planted = node.node / "ZAVOLCK.CALLER";
  ASSERT_EQ(symlink(precious.c_str(), planted.c_str()), 0);
  ASSERT_EQ(lchown(planted.c_str(), kBbs, kBbs), 0);
  const ProcessResult result = RunZavo(node.node, {"CALLER", "/PURGE", "0"});
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find("Error: lock file \"ZAVOLCK.CALLER\" is not one that a ZAVO run "
                               "made: it is a symbolic link. Remove "
                               "it when no ZAVO run is working there. Nothing done.\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(ReadFile(precious), "root's own\n");
  EXPECT_EQ(ReadFile(node.Log()), NumberedLog(10));
  EXPECT_TRUE(fs::is_symlink(planted));
}

// The BBS user's log in a directory of root's that the user may not write: the run acts as the
// user, who can make no lock file there. /APPEND appends without the log's lock, as the BBS
// does; a replacement is refused (a root run says so before it starts), and nothing changes.
TEST(LockHoldersEndToEnd, WhereNoLockFileCanBeMadeAppendGoesOnAndAReplacementFails) {
  ROOT_OR_SKIP();
  Node node(DatedLog());
  ASSERT_EQ(chown(node.node.c_str(), 0, 0), 0);
  const fs::path archive = node.dir / "archive";
  fs::create_directories(archive);
  ASSERT_EQ(chown(archive.c_str(), kBbs, kBbs), 0);
  const ProcessResult appended = RunZavo(node.node, {"CALLER", "/APPEND", "/NOINFO", "hello"});
  EXPECT_EQ(appended.exit_code, 0) << appended.output;
  EXPECT_EQ(ReadFile(node.Log()), DatedLog() + Record("      ZAVO: hello"));
  const ProcessResult purged = RunZavo(archive, {node.Log().string(), "/PURGE", "30"});
  EXPECT_EQ(purged.exit_code, 1) << purged.output;
  EXPECT_NE(purged.output.find("Nothing done.\n"), std::string::npos) << purged.output;
  EXPECT_EQ(ReadFile(node.Log()), DatedLog() + Record("      ZAVO: hello"));
  EXPECT_EQ(NamesIn(node.node), std::vector<std::string>{"CALLER"});
  EXPECT_TRUE(NamesIn(archive).empty());
}

}  // namespace
}  // namespace zavo::testing
