// Root among users, end to end: the built program run by root on files of numeric users made
// here (their accounts are the tests' own, support/test_accounts.h), with real links. The user 4101
// plays the BBS user who owns its node and archive directories; 4102 is a second user. Skipped when
// not run as root.
#include <gtest/gtest.h>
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
constexpr const char* kNeedsRoot =
    "needs root: these tests make files of other users and run zavo as root on them";

// The users 4101 and 4102 have entries in the user database (support/test_accounts.h): a run
// acts only for a user that has one.
#define ROOT_OR_SKIP()                            \
  if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot; \
  if (!HaveTestAccounts()) GTEST_SKIP() << kNoTestAccounts

// lchown changes a symbolic link itself and not its target. The link tests depend on this: the
// link goes to user 4101 while the file behind it stays root's. A failed ASSERT leaves only this
// helper; the test is marked as failed but continues.
void Own(const fs::path& path, uid_t user, gid_t group) {
  ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
}

// Sets the exact bits whatever the umask of the test run is. Unlike Own, it follows symbolic
// links.
void Mode(const fs::path& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

// Reads the entry itself and not what a link leads to. The function returns a value, so it can
// only use EXPECT. After a failure the result is all zeros, which would read as owned by root, but
// the failure is recorded.
struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A root-owned file that no user may change: a system file the BBS user would like rewritten.
// Its lines are on the 64-byte grid and dated, so that every operation would act on it.
std::string SystemFile() {
  std::vector<std::string> lines;
  // The "01-0" prefix leaves room for one digit, so the loop must not pass 9.
  for (int day = 1; day <= 9; ++day) {
    lines.push_back("01-0" + std::to_string(day) + "-92 (10:00) root:x:0:0:system entry");
  }
  return Records(lines);
}

// The same, off the grid (unpadded lines), as /FIX and the automatic repair would rewrite it.
std::string OffGridSystemFile() {
  std::string text;
  for (int n = 1; n <= 12; ++n) text += "root:x:0:0:entry " + std::to_string(n) + "\r\n";
  return text;
}

// /bbs/n1 and /archive belong to the BBS user; /etc and the scratch directory to root.
struct Board {
  // Must stay the first member: the paths below are built from it, and members are initialized in
  // the order of their declaration.
  ScratchDir dir;
  fs::path node = dir / "bbs" / "n1";
  fs::path archive = dir / "archive";
  fs::path system_file = dir / "etc" / "precious";
  fs::path command_file = dir / "move.cmd";

  // Leaves the log out on purpose: each test puts a file, a symbolic link or a hard link at Log()
  // and gives it the owner it needs.
  Board() {
    fs::create_directories(node);
    fs::create_directories(archive);
    fs::create_directories(system_file.parent_path());
    // User 4101 must be able to pass through the scratch directory to reach its own directories.
    // It stays root's and closed to writing by others.
    Mode(dir.path(), 0755);
    // Both levels are handed over. The program's messages name the topmost directory of the user
    // on the way to the log, so the tests expect "bbs" there and not "n1".
    Own(dir / "bbs", kBbs, kBbs);
    Own(node, kBbs, kBbs);
    Own(archive, kBbs, kBbs);
    WriteCommandFile(HostCommands().succeed);
  }
  fs::path Log() const { return node / "CALLER"; }
  // Writes the three lines a move command file has: the command, the archive picture and the
  // library log picture. The file stays root's with mode 0644, so it passes the ownership check
  // that ExposedCommandFile exercises.
  void WriteCommandFile(const std::string& command) const {
    WriteFile(command_file, command + "\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
    Mode(command_file, 0644);
  }
  // The log is given by its full path and `where` is the current directory. The two differ in
  // these tests, so files made under relative names show up in `where` and not beside the log.
  ProcessResult Run(const std::vector<std::string>& operation, const fs::path& where) const {
    std::vector<std::string> arguments = {Log().string()};
    arguments.insert(arguments.end(), operation.begin(), operation.end());
    return RunZavo(where, arguments);
  }
};

// The shown (upper-cased) form of a path, as the messages name the log.
std::string Shown(const fs::path& path) {
  std::string text = path.string();
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// ---- The link attack: one case per operation. ----

struct LinkAttack {
  const char* name;
  std::vector<std::string> operation;
  bool off_grid;  // the system file as /FIX would change it
};

class LinkAttackEndToEnd : public ::testing::TestWithParam<LinkAttack> {};

TEST_P(LinkAttackEndToEnd, TheRootFileBehindTheUsersLinkIsLeftAsItWas) {
  ROOT_OR_SKIP();
  const LinkAttack& attack = GetParam();
  Board board;
  const std::string system = attack.off_grid ? OffGridSystemFile() : SystemFile();
  WriteFile(board.system_file, system);
  ASSERT_TRUE(MakeSymbolicLink(board.system_file, board.Log()));
  Own(board.Log(), kBbs, kBbs);  // the BBS user made the link in its own directory

  const ProcessResult result = board.Run(attack.operation, board.archive);
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(result.output, Banner() + "Error: caller log \"" + Shown(board.Log()) +
                               "\" is not followed: link \"" + board.Log().string() +
                               "\" of user zavobbs leads to file \"" + board.system_file.string() +
                               "\" of user root. Nothing done.\n" + ExitLine(1));
  EXPECT_EQ(ReadFile(board.system_file), system);
  EXPECT_EQ(NamesIn(board.node), std::vector<std::string>{"CALLER"});
  EXPECT_TRUE(NamesIn(board.archive).empty());
}

// AutomaticRepair runs /SPLIT on an off-grid file, where a repair would rewrite the file before
// any splitting. The Move case names a MOVE.CMD that is not in the current directory, so the link
// has to be refused before the command file is looked for.
INSTANTIATE_TEST_SUITE_P(EveryOperation, LinkAttackEndToEnd,
                         ::testing::Values(LinkAttack{"Fix", {"/FIX"}, true},
                                           LinkAttack{"AutomaticRepair", {"/SPLIT"}, true},
                                           LinkAttack{"Append", {"/APPEND", "hello"}, false},
                                           LinkAttack{"Split", {"/SPLIT"}, false},
                                           LinkAttack{"Purge", {"/PURGE", "0"}, false},
                                           LinkAttack{"Move", {"/MOVE", "0", "MOVE.CMD"}, false}),
                         [](const ::testing::TestParamInfo<LinkAttack>& info) {
                           // The test name suffix must be unique within the suite and made of
                           // letters, digits or underscores, so keep LinkAttack names to that
                           // form.
                           return std::string(info.param.name);
                         });

// The counterpart to the refusals: link and target have the same owner, so the link is followed.
TEST(LinkEndToEnd, TheUsersLinkToItsOwnFileIsFollowed) {
  ROOT_OR_SKIP();
  Board board;
  const fs::path real = board.node / "caller.real";
  WriteFile(real, NumberedLog(6));
  Own(real, kBbs, kBbs);
  ASSERT_TRUE(MakeSymbolicLink(real, board.Log()));
  Own(board.Log(), kBbs, kBbs);
  const ProcessResult result = board.Run({"/APPEND", "/NOINFO", "hello"}, board.archive);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ReadFile(real), NumberedLog(6) + Record("      ZAVO: hello"));
  // The text must reach the target through the link; a run that put a regular file in the link's
  // place would fail here.
  EXPECT_TRUE(fs::is_symlink(board.Log()));
}

// Where fs.protected_hardlinks=0 a user may link a file it does not own into its directory;
// root plants the link here as such a user could.
TEST(HardLinkEndToEnd, AppendWritesNoRootFileInPlaceThroughTheUsersHardLink) {
  ROOT_OR_SKIP();
  Board board;
  WriteFile(board.system_file, SystemFile());
  fs::create_hard_link(board.system_file, board.Log());
  const ProcessResult result = board.Run({"/APPEND", "hello"}, board.archive);
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find("Error: caller log \"" + Shown(board.Log()) +
                               "\" has 1 other hard link(s) and belongs to user root, not to user "
                               "zavobbs as whom ZAVO runs; /APPEND writes through no such link. "
                               "Nothing done.\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(ReadFile(board.system_file), SystemFile());
}

// ---- Acting for the user: what a root run does in each setting. ----

// The run's groups are the user's own: its primary group 4101 and 4103, where the database
// lists it; a log group the user is not in (4109, root's 0) is no group of the run, and the log
// gets the user's group instead, as the BBS user could have given it alone.
struct LogGroup {
  const char* name;
  gid_t log_group;
  gid_t group_after;
  bool note;  // the log's group could not be kept, and the run says so
};

class UsersGroupsEndToEnd : public ::testing::TestWithParam<LogGroup> {};

TEST_P(UsersGroupsEndToEnd, ARunInTheUsersDirectoriesHasTheUsersGroupsOnly) {
  ROOT_OR_SKIP();
  const LogGroup& c = GetParam();
  Board board;
  WriteFile(board.Log(), DatedLog());
  Own(board.Log(), kBbs, c.log_group);
  Mode(board.Log(), 0660);
  const ProcessResult result = board.Run({"/PURGE", "30"}, board.archive);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("\nNote: ZAVO runs as root and acts as user zavobbs and group "
                               "zavobbs for the whole run, since user zavobbs owns directory \"" +
                               (board.dir / "bbs").string() + "\".\nProcessing caller log"),
            std::string::npos)
      << result.output;
  const struct stat log = StatOf(board.Log());
  EXPECT_EQ(log.st_uid, kBbs);
  EXPECT_EQ(log.st_gid, c.group_after);
  EXPECT_EQ(log.st_mode & 07777, 0660u);
  const std::string note = "Note: caller log \"" + Shown(board.Log()) +
                           "\" now belongs to the group of the user ZAVO acts as; its old group "
                           "could not be kept (ZAVO runs as root and acts as that user, who is "
                           "not a member of it). Its owner and permissions were kept.\n";
  EXPECT_EQ(result.output.ends_with(note + ExitLine(0)), c.note) << result.output;
  if (!c.note) {
    EXPECT_EQ(result.output.find("now belongs to"), std::string::npos) << result.output;
  }
  EXPECT_TRUE(NamesIn(board.archive).empty());
}

INSTANTIATE_TEST_SUITE_P(
    LogGroups, UsersGroupsEndToEnd,
    ::testing::Values(LogGroup{"TheUsersOwnGroup", kBbs, kBbs, false},
                      LogGroup{"ASupplementaryGroupOfTheUser", 4103, 4103, false},
                      LogGroup{"AGroupTheUserIsNotIn", 4109, kBbs, true},
                      LogGroup{"RootsGroupLeftByChownAlone", 0, kBbs, true}),
    [](const ::testing::TestParamInfo<LogGroup>& info) { return std::string(info.param.name); });

// Root's log in the user's directory: the user could have replaced it anyway; the run, acting as
// the user, cannot keep root as its owner nor root's group (the user's only group is its own)
// and says so.
TEST(ActingForTheUserEndToEnd, RootsLogInTheUsersDirectoryBecomesTheUsers) {
  ROOT_OR_SKIP();
  Board board;
  WriteFile(board.Log(), DatedLog());
  const ProcessResult result = board.Run({"/PURGE", "30"}, board.archive);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(result.output.ends_with(
      "Note: caller log \"" + Shown(board.Log()) +
      "\" now belongs to the user ZAVO acts as and that user's group; its old owner and group "
      "could not be kept (ZAVO runs as root and acts as that user for the whole run). Its "
      "permissions were kept.\n" +
      ExitLine(0)))
      << result.output;
  EXPECT_EQ(ReadFile(board.Log()), DatedLog().substr(3 * 64));  // the three old records go
  EXPECT_EQ(StatOf(board.Log()).st_uid, kBbs);
}

TEST(ActingForTheUserEndToEnd, TheArchiverRunsAsTheUserWithTheStandardHandlesOnly) {
  ROOT_OR_SKIP();
  Board board;
  WriteFile(board.Log(), DatedLog());
  Own(board.Log(), kBbs, kBbs);
  board.WriteCommandFile("id -u >uid.txt; id -G >groups.txt; ls /proc/self/fd >fds.txt; true $ #");
  const ProcessResult result =
      board.Run({"/MOVE", "30", board.command_file.string()}, board.archive);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ReadFile(board.archive / "uid.txt"), "4101\n");
  EXPECT_EQ(ReadFile(board.archive / "groups.txt"), "4101 4103\n");  // the user's own groups
  // ls's own directory handle (3) besides the three standard ones.
  EXPECT_EQ(ReadFile(board.archive / "fds.txt"), "0\n1\n2\n3\n");
  EXPECT_EQ(StatOf(board.archive / "LIB111791.LOG").st_uid, kBbs);
  EXPECT_EQ(StatOf(board.archive / "uid.txt").st_uid, kBbs);
}

struct Setting {
  const char* name;
  uid_t current_directory_owner;
  mode_t current_directory_mode;
  uid_t node_owner;     // of bbs/ and bbs/n1/
  const char* refusal;  // the line, with CWD and BBS standing for the two directories
};

class RootRefusesEndToEnd : public ::testing::TestWithParam<Setting> {};

TEST_P(RootRefusesEndToEnd, NothingIsDone) {
  ROOT_OR_SKIP();
  const Setting& setting = GetParam();
  Board board;
  Own(board.dir / "bbs", setting.node_owner, setting.node_owner);
  Own(board.node, setting.node_owner, setting.node_owner);
  Own(board.archive, setting.current_directory_owner, setting.current_directory_owner);
  Mode(board.archive, setting.current_directory_mode);
  WriteFile(board.Log(), DatedLog());
  std::string refusal = setting.refusal;
  for (const auto& [mark, path] :
       {std::pair<std::string, fs::path>{"BBS", board.dir / "bbs"}, {"ARCHIVE", board.archive}}) {
    const std::size_t at = refusal.find(mark);
    if (at != std::string::npos) refusal.replace(at, mark.size(), path.string());
  }
  for (const std::vector<std::string>& operation :
       {std::vector<std::string>{"/PURGE", "30"}, {"/APPEND", "hello"}, {"/SPLIT"}}) {
    const ProcessResult result = board.Run(operation, board.archive);
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_EQ(result.output, Banner() + "Error: " + refusal + " Nothing done.\n" + ExitLine(1));
    EXPECT_EQ(ReadFile(board.Log()), DatedLog());
    EXPECT_EQ(NamesIn(board.node), std::vector<std::string>{"CALLER"});
    EXPECT_TRUE(NamesIn(board.archive).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RootRefusesEndToEnd,
    ::testing::Values(
        Setting{"TwoUsers", kOther, 0755, kBbs,
                "ZAVO runs as root, and the files of this run belong to different users: user "
                "zavobbs owns directory \"BBS\", user zavoother owns the current directory "
                "(chown zavobbs: ARCHIVE)."},
        Setting{"UserMayNotWriteTheCurrentDirectory", 0, 0755, kBbs,
                "ZAVO runs as root and would act as user zavobbs (user zavobbs owns directory "
                "\"BBS\"), who may not write in the current directory; give it to that user "
                "(chown zavobbs: ARCHIVE)."},
        // Named by number, as the user database has no name for the user.
        Setting{"AUserWithoutAnEntry", 4199, 0755, 4199,
                "ZAVO runs as root and would act as user 4199 (user 4199 owns directory "
                "\"BBS\"), who has no entry in the user database."},
        Setting{"EveryoneMayWriteTheCurrentDirectory", 0, 01777, 0,
                "ZAVO runs as root, and every user may write in the current directory, so "
                "another user could redirect the run (chmod o-w ARCHIVE)."}),
    [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

// ---- Root's node directory that the BBS user may write without owning it. ----

// How root's node directory (under root's bbs/) lets the BBS user write: an access-list entry
// (`entry`, for setfacl -m) or the group's bits; `refused`: the user may not write there after
// all, and the run says so.
struct WayIn {
  const char* name;
  const char* entry;  // nullptr: the bits of `group` alone
  gid_t group;
  mode_t mode;
  bool refused;
};

class RootsNodeDirectoryEndToEnd : public ::testing::TestWithParam<WayIn> {};

// Sets root's node directory as `way` says; false where access lists cannot be set here.
bool MakeWayIn(const Board& board, const WayIn& way) {
  Own(board.dir / "bbs", 0, 0);
  Own(board.node, 0, way.group);
  Mode(board.node, way.mode);
  if (way.entry == nullptr) return true;
  const std::string command =
      "setfacl -m '" + std::string(way.entry) + "' '" + board.node.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// The user's log and archive: the run acts as the user wherever the user may write the node
// directory, every way the system lets it, and makes no file of root's where the user may
// write; elsewhere it refuses before anything changes.
TEST_P(RootsNodeDirectoryEndToEnd, TheRunActsAsTheUserWhoMayWriteThere) {
  ROOT_OR_SKIP();
  const WayIn& way = GetParam();
  for (const std::vector<std::string>& operation : {std::vector<std::string>{"/PURGE", "30"},
                                                    {"/APPEND", "hello"},
                                                    {"/SPLIT"},
                                                    {"/FIX"},
                                                    {"/MOVE", "30", "MOVE.CMD"}}) {
    SCOPED_TRACE(operation.front());
    Board board;
    if (!MakeWayIn(board, way)) GTEST_SKIP() << "setfacl cannot set access lists here";
    WriteFile(board.Log(), DatedLog());
    Own(board.Log(), kBbs, kBbs);
    std::vector<std::string> arguments = operation;
    if (operation.front() == "/MOVE") arguments.back() = board.command_file.string();
    const ProcessResult result = board.Run(arguments, board.archive);
    // A build without libacl cannot tell what an entry gives, and refuses.
    const bool not_known =
        way.entry != nullptr &&
        result.output.find("cannot read (built without libacl)") != std::string::npos;
    if (way.refused || not_known) {
      const std::string node = board.node.string();
      const std::string why =
          not_known ? "but directory \"" + node +
                          "\" has an access list that ZAVO cannot read (built without libacl), so "
                          "whether that user may write there is not known; give it to that user "
                          "without the list (setfacl -b " +
                          node + "; chown zavobbs: " + node + ")."
                    : "who may not write in directory \"" + node +
                          "\"; give it to that user (chown zavobbs: " + node + ").";
      EXPECT_EQ(result.output, Banner() +
                                   "Error: ZAVO runs as root and would act as user zavobbs (user "
                                   "zavobbs owns the current directory), " +
                                   why + " Nothing done.\n" + ExitLine(1));
      EXPECT_EQ(ReadFile(board.Log()), DatedLog());
      EXPECT_EQ(NamesIn(board.node), std::vector<std::string>{"CALLER"});
      EXPECT_TRUE(NamesIn(board.archive).empty());
      continue;
    }
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("\nNote: ZAVO runs as root and acts as user zavobbs and group "
                                 "zavobbs for the whole run, since user zavobbs owns the current "
                                 "directory.\n"),
              std::string::npos)
        << result.output;
    if (operation.front() == "/PURGE") {
      EXPECT_EQ(ReadFile(board.Log()), DatedLog().substr(3 * 64));
    }
    for (const fs::path& place : {board.node, board.archive}) {
      for (const std::string& name : NamesIn(place)) {
        EXPECT_EQ(StatOf(place / name).st_uid, kBbs) << (place / name);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RootsNodeDirectoryEndToEnd,
    ::testing::Values(WayIn{"AnEntryForTheUser", "u:4101:rwx", 0, 0755, false},
                      WayIn{"AnEntryForAGroupOfTheUsers", "g:4103:rwx", 0, 0755, false},
                      WayIn{"ASupplementaryGroupsBits", nullptr, 4103, 0775, false},
                      WayIn{"AnEntryTheMaskTakesAway", "u:4101:rwx,m::r-x", 0, 0755, true},
                      WayIn{"AGroupOfTheUsersWithoutWrite", nullptr, 4103, 0755, true}),
    [](const ::testing::TestParamInfo<WayIn>& info) { return std::string(info.param.name); });

TEST(ActingForTheUserEndToEnd, RootsOwnFilesAreWorkedOnAsBefore) {
  ROOT_OR_SKIP();
  ScratchDir dir;
  Mode(dir.path(), 0755);
  dir.Write("CALLER", NumberedLog(6));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/APPEND", "/NOINFO", "hello"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, Heading("CALLER") +
                               "Append entry-like text to the caller log...\n"
                               "Working. Done.\n" +
                               ExitLine(0));
  EXPECT_EQ(dir.Read("CALLER"), NumberedLog(6) + Record("      ZAVO: hello"));
}

// ---- The move command file and the interpreter. ----

struct Exposed {
  // Owner, group and mode describe the command file itself. The directory flag tests a separate
  // way to change it: whoever owns the directory can put another file under the same name.
  const char* name;
  uid_t owner;
  gid_t group;
  mode_t mode;
  bool in_users_directory;  // the file lies in a directory of the BBS user
  const char* reason;       // FILE and DIR stand for the file's and its directory's names
};

class ExposedCommandFileEndToEnd : public ::testing::TestWithParam<Exposed> {};

TEST_P(ExposedCommandFileEndToEnd, IsRefusedBeforeAnythingChanges) {
  ROOT_OR_SKIP();
  const Exposed& exposed = GetParam();
  ScratchDir dir;
  Mode(dir.path(), 0755);
  dir.Write("CALLER", DatedLog());
  const fs::path holder = exposed.in_users_directory ? dir / "cmds" : dir.path();
  fs::create_directories(holder);
  if (exposed.in_users_directory) Own(holder, kBbs, kBbs);
  const fs::path command_file = holder / "move.cmd";
  const fs::path ran = dir / "ran";
  WriteFile(command_file,
            "touch " + ran.string() + "; true $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
  Own(command_file, exposed.owner, exposed.group);
  Mode(command_file, exposed.mode);
  std::string reason = exposed.reason;
  for (const auto& [mark, path] :
       {std::pair<std::string, fs::path>{"FILE", command_file}, {"DIR", holder}}) {
    for (std::size_t at = reason.find(mark); at != std::string::npos; at = reason.find(mark, at)) {
      reason.replace(at, mark.size(), path.string());
      at += path.string().size();
    }
  }
  const ProcessResult result =
      RunZavo(dir.path(), {"CALLER", "/MOVE", "30", command_file.string()});
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(result.output, Heading("CALLER") +
                               "Move old entries from the caller log into archive...\nError: move "
                               "command file \"" +
                               command_file.string() +
                               "\" could be changed by another user than the one ZAVO runs as: " +
                               reason + ". Nothing done.\n" + ExitLine(1));
  EXPECT_EQ(dir.Read("CALLER"), DatedLog());
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_FALSE(dir.Exists("MOVELOG.TMP"));
}

INSTANTIATE_TEST_SUITE_P(
    Exposures, ExposedCommandFileEndToEnd,
    ::testing::Values(Exposed{"OwnedByTheUser", kBbs, kBbs, 0644, false,
                              "user zavobbs owns file \"FILE\" (chown root: FILE)"},
                      Exposed{"WritableByAll", 0, 0, 0666, false,
                              "every user may write file \"FILE\" (chmod o-w FILE)"},
                      Exposed{"WritableByAGroup", 0, kBbs, 0664, false,
                              "group zavobbs may write file \"FILE\" (chmod g-w FILE, or chgrp it "
                              "to a group of the user "
                              "alone)"},
                      Exposed{"InTheUsersDirectory", 0, 0, 0644, true,
                              "user zavobbs owns directory \"DIR\" (chown root: DIR)"}),
    [](const ::testing::TestParamInfo<Exposed>& info) { return std::string(info.param.name); });

// The library log and the archive go where the command file says, which may be another
// directory than the current one.
TEST(ExposedMoveTargetsEndToEnd, ARootRunMakesNoLibraryLogOrArchiveInADirectoryOfTheUser) {
  ROOT_OR_SKIP();
  ScratchDir dir;
  Mode(dir.path(), 0755);
  dir.Write("CALLER", DatedLog());
  fs::create_directories(dir / "lib");
  Own(dir / "lib", kBbs, kBbs);
  struct Case {
    std::string archive;
    std::string library;
    std::string refusal;
  };
  const std::string by_user = "user zavobbs owns directory \"lib\", where the ";
  for (const Case& c : {
           Case{"ARCmmyy.TAR", "lib/Lmmddyy.LOG",
                "ZAVO runs as root, and " + by_user +
                    "library log would be made, so another "
                    "user could redirect the run (chown root: " +
                    (dir / "lib").string() + ")."},
           Case{"lib/Ammyy.TAR", "LIBmmddyy.LOG",
                "ZAVO runs as root, and " + by_user +
                    "archive would be made, so another user "
                    "could redirect the run (chown root: " +
                    (dir / "lib").string() + ")."},
           Case{"ARCmmyy.TAR", "L-yy/mmdd.LOG",
                "ZAVO runs as root, and the library log name \"L-yy/mmdd.LOG\" puts the date "
                "into a directory, which cannot be checked beforehand."},
       }) {
    dir.Write("move.cmd", std::string(HostCommands().succeed) + "\r\n" + c.archive + "\r\n" +
                              c.library + "\r\n");
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "30", "move.cmd"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_TRUE(result.output.ends_with("Error: " + c.refusal + " Nothing done.\n" + ExitLine(1)))
        << result.output;
    EXPECT_EQ(dir.Read("CALLER"), DatedLog());
    EXPECT_TRUE(NamesIn(dir / "lib").empty());
    EXPECT_FALSE(dir.Exists("MOVELOG.TMP"));
  }
}

TEST(ExposedInterpreterEndToEnd, AComspecTheUserCouldChangeIsRefusedInARootRun) {
  ROOT_OR_SKIP();
  ScratchDir dir;
  Mode(dir.path(), 0755);
  dir.Write("CALLER", DatedLog());
  const fs::path ran = dir / "ran";
  dir.Write("move.cmd", "touch " + ran.string() + "; true $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
  const fs::path shell = dir / "sh";
  fs::copy_file("/bin/sh", shell);
  Own(shell, kBbs, kBbs);
  const std::vector<std::string> environment = {"COMSPEC=" + shell.string(), "TZ=UTC",
                                                "PATH=/usr/local/bin:/usr/bin:/bin"};
  const ProcessResult refused =
      RunZavo(dir.path(), {"CALLER", "/MOVE", "30", "move.cmd"}, &environment);
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  EXPECT_NE(refused.output.find("Error: command interpreter (COMSPEC) \"" + shell.string() +
                                "\" could be changed by another user than the one ZAVO runs as: "
                                "user zavobbs owns file \"" +
                                shell.string() + "\" (chown root: " + shell.string() +
                                "). Nothing done.\n"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(dir.Read("CALLER"), DatedLog());
  EXPECT_FALSE(fs::exists(ran));

  Own(shell, 0, 0);
  const ProcessResult ran_it =
      RunZavo(dir.path(), {"CALLER", "/MOVE", "30", "move.cmd"}, &environment);
  EXPECT_EQ(ran_it.exit_code, 0) << ran_it.output;
  EXPECT_TRUE(fs::exists(ran));
}

}  // namespace
}  // namespace zavo::testing
