// A third user among a root run's directories, end to end: the built program run by root in the
// README's layout (the BBS user 4101 owns the node and archive directories, the run acts as that
// user), where user 4102 or a group other than the BBS user's may write a directory of the run,
// by its permission bits, sticky or not, or by an access-list entry; and access lists on the
// move command file of a root run on root's own files. Each case judges from the files and the
// output: the log as it was, no file made, the command never run. The users have entries in the
// user database (support/test_accounts.h); skipped without root and a mount namespace.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_shell.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/test_accounts.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBbs = 4101;
constexpr uid_t kOther = 4102;

#define ROOT_OR_SKIP() \
  if (!HaveTestAccounts()) GTEST_SKIP() << kNoTestAccounts

void Own(const fs::path& path, uid_t user, gid_t group) {
  ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
}

void Mode(const fs::path& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

// Gives `path` the access-list entry `entry` ("u:4102:rwx"); false where that cannot be done
// (no setfacl, or a file system without access lists).
bool AddEntry(const fs::path& path, const std::string& entry) {
  const std::string command = "setfacl -m " + entry + " '" + path.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// The BBS user's node and archive directories in root's scratch directory.
struct Board {
  ScratchDir dir;
  fs::path node = dir / "n1";
  fs::path archive = dir / "archive";
  fs::path log = node / "CALLER";

  Board() {
    fs::create_directories(node);
    fs::create_directories(archive);
    Mode(dir.path(), 0755);
    Own(node, kBbs, kBbs);
    Own(archive, kBbs, kBbs);
    WriteFile(log, DatedLog());
    Own(log, kBbs, kBbs);
    WriteFile(dir / "move.cmd",
              std::string(HostCommands().succeed) + "\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
  }
  ProcessResult Run(const std::vector<std::string>& operation) const {
    std::vector<std::string> arguments = {log.string()};
    arguments.insert(arguments.end(), operation.begin(), operation.end());
    return RunZavo(archive, arguments);
  }
  // The run refused with one line that names `place` ("the current directory" or a quoted
  // name), and changed nothing.
  void ExpectRefused(const ProcessResult& result, const std::string& place) const {
    const std::size_t error = result.output.find("\nError: ZAVO runs as root and acts as user ");
    EXPECT_NE(error, std::string::npos) << result.output;
    EXPECT_NE(result.output.find(place, error), std::string::npos) << result.output;
    ExpectNothingDone(result);
  }
  // The run ended with one refusal and changed nothing.
  void ExpectNothingDone(const ProcessResult& result) const {
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_TRUE(result.output.ends_with(" Nothing done.\n" + ExitLine(1))) << result.output;
    EXPECT_EQ(ReadFile(log), DatedLog());
    EXPECT_EQ(NamesIn(node), std::vector<std::string>{"CALLER"});
    EXPECT_TRUE(NamesIn(archive).empty());
  }
};

// `path` in double quotes, as the refusals name a directory. Built by appending: GCC 12
// misreads a chain of concatenations as an overlapping copy.
std::string Quoted(const fs::path& path) {
  std::string quoted = "\"";
  quoted.append(path.string()).append("\"");
  return quoted;
}

const std::vector<std::vector<std::string>> kOperations = {
    {"/PURGE", "30"}, {"/APPEND", "hello"}, {"/SPLIT"}, {"/FIX"}};

TEST(ThirdWriterEndToEnd, TheUsersOwnDirectoriesAreWorkedInAsBefore) {
  ROOT_OR_SKIP();
  Board board;
  Mode(board.node, 0775);  // the BBS user's own group may write
  const ProcessResult result = board.Run({"/PURGE", "30"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ReadFile(board.log), DatedLog().substr(3 * 64));
}

TEST(ThirdWriterEndToEnd, ADirectoryAnotherUserMayWriteByItsBitsIsRefused) {
  ROOT_OR_SKIP();
  struct Case {
    const char* what;
    bool current;  // the archive (current) directory, else the node directory
    mode_t mode;
    gid_t group;
  };
  for (const Case& c : {Case{"an archive every user may write", true, 0777, kBbs},
                        Case{"a sticky current directory", true, 01777, kBbs},
                        Case{"a node directory every user may write", false, 0777, kBbs},
                        Case{"a node directory of another group", false, 0775, 4105}}) {
    for (const std::vector<std::string>& operation : kOperations) {
      SCOPED_TRACE(std::string(c.what) + " " + operation.front());
      Board board;
      const fs::path& place = c.current ? board.archive : board.node;
      Own(place, kBbs, c.group);
      Mode(place, c.mode);
      board.ExpectRefused(board.Run(operation),
                          c.current ? "the current directory" : Quoted(place));
    }
  }
}

// A group the user database knows, whose member is another user (nobody, by its primary group):
// named in the refusal as the database names it.
TEST(ThirdWriterEndToEnd, AGroupWithAnotherMemberIsRefusedByName) {
  ROOT_OR_SKIP();
  const struct passwd* nobody = getpwnam("nobody");
  const struct group* group = nobody == nullptr ? nullptr : getgrgid(nobody->pw_gid);
  if (group == nullptr) GTEST_SKIP() << "no user nobody with a named primary group here";
  const std::string name = group->gr_name;
  Board board;
  Own(board.node, kBbs, nobody->pw_gid);
  Mode(board.node, 0775);
  const ProcessResult result = board.Run({"/PURGE", "30"});
  board.ExpectRefused(result, "group " + name + " may write in directory " + Quoted(board.node));
}

TEST(ThirdWriterEndToEnd, ADirectoryAnotherUserMayWriteByAnAccessListEntryIsRefused) {
  ROOT_OR_SKIP();
  for (const char* entry : {"u:4102:rwx", "g:4105:rwx"}) {
    Board board;
    if (!AddEntry(board.node, entry)) GTEST_SKIP() << "setfacl cannot set access lists here";
    SCOPED_TRACE(entry);
    board.ExpectRefused(board.Run({"/PURGE", "30"}), Quoted(board.node));
  }
  // The BBS user's own entry gives no one else anything; a build without libacl cannot tell.
  Board board;
  ASSERT_TRUE(AddEntry(board.node, "u:4101:rwx"));
  const ProcessResult result = board.Run({"/PURGE", "30"});
  if (result.output.find("cannot read (built without libacl)") != std::string::npos) {
    board.ExpectRefused(result, Quoted(board.node));
  } else {
    EXPECT_EQ(result.exit_code, 0) << result.output;
  }
}

// Root's node directory, which the BBS user may write by an entry of its own, so that the run
// acts as that user: another user's entry (or a group's with another member) there is refused
// all the same.
TEST(ThirdWriterEndToEnd, RootsDirectoryTheUserMayWriteByAnEntryIsRefusedWithAnotherWriter) {
  ROOT_OR_SKIP();
  for (const char* other : {"u:4102:rwx", "g:4102:rwx"}) {
    for (const std::vector<std::string>& operation : kOperations) {
      SCOPED_TRACE(std::string(other) + " " + operation.front());
      Board board;
      Own(board.node, 0, 0);
      Mode(board.node, 0755);
      if (!AddEntry(board.node, "u:4101:rwx") || !AddEntry(board.node, other)) {
        GTEST_SKIP() << "setfacl cannot set access lists here";
      }
      const ProcessResult result = board.Run(operation);
      if (result.output.find("cannot read (built without libacl)") != std::string::npos) {
        board.ExpectNothingDone(result);
        continue;
      }
      board.ExpectRefused(result, (other[0] == 'u' ? "user zavoother" : "group zavoother") +
                                      std::string(" may write in directory ") + Quoted(board.node));
    }
  }
}

TEST(ThirdWriterEndToEnd, AMoveIntoADirectoryAnotherUserMayWriteIsRefused) {
  ROOT_OR_SKIP();
  Board board;
  fs::create_directories(board.dir / "lib");
  Own(board.dir / "lib", kOther, kOther);
  Mode(board.dir / "lib", 0777);
  WriteFile(board.dir / "move.cmd", std::string(HostCommands().succeed) + "\r\nARCmmyy.TAR\r\n" +
                                        (board.dir / "lib").string() + "/LIBmmddyy.LOG\r\n");
  const ProcessResult result = board.Run({"/MOVE", "30", (board.dir / "move.cmd").string()});
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(ReadFile(board.log), DatedLog());
  EXPECT_TRUE(NamesIn(board.dir / "lib").empty());
  EXPECT_TRUE(NamesIn(board.archive).empty());
}

// Root's own command file, or the interpreter COMSPEC names, that an access-list entry lets the
// BBS user write: the 0644 bits show nothing, and the command never runs.
TEST(ThirdWriterEndToEnd, ACommandFileOrInterpreterAnEntryLetsAUserWriteIsRefused) {
  ROOT_OR_SKIP();
  for (const bool interpreter : {false, true}) {
    ScratchDir dir;
    Mode(dir.path(), 0755);
    dir.Write("CALLER", DatedLog());
    const fs::path ran = dir / "ran";
    dir.Write("move.cmd",
              "touch " + ran.string() + "; true $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
    Mode(dir / "move.cmd", 0644);
    const fs::path shell = dir / "sh";
    fs::copy_file("/bin/sh", shell);
    if (!AddEntry(interpreter ? shell : dir / "move.cmd", "u:4101:rw")) {
      GTEST_SKIP() << "setfacl cannot set access lists here";
    }
    const std::vector<std::string> environment = {"COMSPEC=" + shell.string(), "TZ=UTC",
                                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
    const ProcessResult result =
        RunZavo(dir.path(), {"CALLER", "/MOVE", "30", "move.cmd"}, &environment);
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("could be changed by another user than the one ZAVO runs as: "),
              std::string::npos)
        << result.output;
    EXPECT_EQ(dir.Read("CALLER"), DatedLog());
    EXPECT_FALSE(fs::exists(ran));
  }
}

}  // namespace
}  // namespace zavo::testing
