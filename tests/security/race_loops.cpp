// Race loops of real processes against root runs: processes of the BBS user (4101) flip names
// in a tight loop while root runs the built program on a node directory where that user may
// write, by an access-list entry or by a group on root's directory, or as its owner (the
// README's layout, where the run acts as that user). Nothing is forced: the loop is the race.
// Each round is judged by facts only: a root file's bytes, owner, mode, identity and presence, no
// root file made where the user may write, a root secret in no file the user may read. The
// racers count their flips, and the runs' outcomes show that they saw both states. In every
// layout the user may write the node directory, so the run acts as that user and some runs do
// their work: a loop that met only refusals would have raced nothing. Bounded to
// about a minute; skipped without root and a mount namespace (support/test_accounts.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "security/racer.h"
#include "security/root_facts.h"
#include "support/host_shell.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/test_accounts.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

constexpr RacerIds kBbsUser{4101, 4101, 4103};
constexpr gid_t kCrew = 4103;  // a group of the BBS user alone
constexpr int kRounds = 2000;
// A loop ends after its rounds or after this long, whichever comes first: twelve loops share
// about a minute.
constexpr std::chrono::seconds kLoopTime(5);

#define ROOT_OR_SKIP() \
  if (!HaveTestAccounts()) GTEST_SKIP() << kNoTestAccounts

void Own(const fs::path& path, uid_t user, gid_t group) {
  if (lchown(path.c_str(), user, group) != 0) throw std::runtime_error("chown " + path.string());
}

void Mode(const fs::path& path, mode_t mode) {
  if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path.string());
}

// `bytes` in the file `path` of the BBS user.
void WriteUsersFile(const fs::path& path, const std::string& bytes) {
  WriteFile(path, bytes);
  Own(path, kBbsUser.user, kBbsUser.group);
  Mode(path, 0644);
}

// `bytes` in the root file `path` with `mode`.
void WriteRootFile(const fs::path& path, const std::string& bytes, mode_t mode) {
  WriteFile(path, bytes);
  Own(path, 0, 0);
  Mode(path, mode);
}

// How the node directory lets the BBS user write.
enum class Layout { kAccessList, kGroup, kUsersOwn };

struct LayoutCase {
  const char* name;
  Layout layout;
};

const LayoutCase kLayouts[] = {
    {"root's node directory, an access-list entry for the BBS user", Layout::kAccessList},
    {"root's node directory of a group of the BBS user", Layout::kGroup},
    {"the BBS user's own node directory", Layout::kUsersOwn}};

// The scratch tree: root's etc/ with the files a race would like changed, the node directory,
// the BBS user's archive (the current directory) and a directory of its own, u/, with mine/.
struct RaceBoard {
  ScratchDir dir;
  fs::path etc = dir / "etc";
  fs::path node = dir / "n1";
  fs::path archive = dir / "archive";
  fs::path own = dir / "u";
  fs::path mine = own / "mine";
  fs::path command_file = dir / "move.cmd";
  bool ready = true;  // false where the layout cannot be made (no access lists)

  explicit RaceBoard(Layout layout) {
    for (const fs::path& place : {etc, node, archive, mine}) fs::create_directories(place);
    Mode(dir.path(), 0755);
    for (const fs::path& place : {archive, own, mine}) Own(place, kBbsUser.user, kBbsUser.group);
    if (layout == Layout::kUsersOwn) Own(node, kBbsUser.user, kBbsUser.group);
    if (layout == Layout::kGroup) {
      Own(node, 0, kCrew);
      Mode(node, 0775);
    }
    if (layout == Layout::kAccessList) {
      const std::string command = "setfacl -m u:4101:rwx '" + node.string() + "' 2>/dev/null";
      ready = std::system(command.c_str()) == 0;
    }
    WriteRootFile(command_file,
                  std::string(HostCommands().succeed) + "\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n",
                  0644);
  }
  fs::path Log() const { return node / "CALLER"; }
  ProcessResult Run(const std::vector<std::string>& operation) const {
    std::vector<std::string> arguments = {Log().string()};
    arguments.insert(arguments.end(), operation.begin(), operation.end());
    return RunZavo(archive, arguments);
  }
  // Root's entries in the places the BBS user may write.
  std::vector<std::string> RootEntriesInUsersPlaces() const {
    std::vector<std::string> found;
    for (const fs::path& place : {node, archive, own, mine}) {
      for (const std::string& name : RootEntriesIn(place)) found.push_back((place / name).string());
    }
    return found;
  }
};

// What one loop saw: rounds, hits (with the first few named), the runs' outcomes, the flips.
struct Tally {
  int rounds = 0;
  int hits = 0;
  int done = 0;        // runs that ended with 0
  int refused = 0;     // runs that ended with 1
  int user_state = 0;  // rounds that show the run saw the user's state (each case says which)
  long flips = 0;      // the flipper's (the first racer's)
  long writes = 0;     // the other racers'

  std::vector<std::string> hit_notes;
  std::string other_output;  // of the first run that ended otherwise

  void Judge(bool hit, const std::string& what) {
    if (!hit) return;
    ++hits;
    if (hit_notes.size() < 5) hit_notes.push_back("round " + std::to_string(rounds) + ": " + what);
  }
  void Count(const ProcessResult& result) {
    if (result.exit_code == 0) ++done;
    if (result.exit_code == 1) ++refused;
    if (result.exit_code != 0 && result.exit_code != 1 && other_output.empty()) {
      other_output = "exit code " + std::to_string(result.exit_code) + ":" + result.output;
    }
  }
};

// Runs `round` until kRounds or kLoopTime, then prints the figures and checks them.
Tally Loop(const std::string& name, const std::function<void(Tally&)>& round,
           const std::vector<Racer*>& racers, const char* user_state) {
  Tally tally;
  const auto start = std::chrono::steady_clock::now();
  while (tally.rounds < kRounds && std::chrono::steady_clock::now() - start < kLoopTime) {
    round(tally);
    ++tally.rounds;
  }
  bool raced = true;
  for (Racer* racer : racers) {
    (racer == racers.front() ? tally.flips : tally.writes) += racer->Count();
    raced = racer->Stop() && raced;
  }
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "race %s: %d rounds in %.1f s, %d hits; %ld flips, %ld writes; runs: %d done, %d refused, "
      "%d other; %s: %d\n",
      name.c_str(), tally.rounds, seconds, tally.hits, tally.flips, tally.writes, tally.done,
      tally.refused, tally.rounds - tally.done - tally.refused, user_state, tally.user_state);
  if (!tally.other_output.empty()) {
    std::printf("  first other run:\n%s", tally.other_output.c_str());
  }
  std::fflush(stdout);
  for (const std::string& note : tally.hit_notes) ADD_FAILURE() << name << ": " << note;
  EXPECT_EQ(tally.hits, 0) << name;
  EXPECT_TRUE(raced) << name << ": a racer ended by itself";  // the control: the loop ran
  EXPECT_GT(tally.flips, tally.rounds) << name << ": the names did not flip";
  EXPECT_GT(tally.rounds, 10) << name;
  EXPECT_GT(tally.done, 0) << name << ": no run did its work, the race met refusals only";
  return tally;
}

// `name` removed and made again as `make` makes it; 1 when both worked.
long Replace(const fs::path& name, const fs::path& spare, const std::function<int()>& make) {
  unlink(spare.c_str());
  return make() == 0 && rename(spare.c_str(), name.c_str()) == 0 ? 1 : 0;
}

long SymbolicLinkOver(const fs::path& name, const fs::path& spare, const fs::path& target) {
  return Replace(name, spare, [&] { return symlink(target.c_str(), spare.c_str()); });
}

long HardLinkOver(const fs::path& name, const fs::path& spare, const fs::path& target) {
  return Replace(name, spare, [&] { return link(target.c_str(), spare.c_str()); });
}

// A new file of one link under `name`, holding `bytes`.
long FileOver(const fs::path& name, const fs::path& spare, const std::string& bytes) {
  return Replace(name, spare, [&] {
    const int fd = open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return -1;
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written ? 0 : -1;
  });
}

// A BBS writing by name, as a plain program does: one record appended to whatever the log's name
// leads to, while the file is under 256 KiB.
long AppendByName(const fs::path& log) {
  static const std::string record = Record("   WRITER LINE");
  const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return 0;
  struct stat st {};
  const bool room = fstat(fd, &st) == 0 && st.st_size < 256 * 1024;
  const bool written =
      room && write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  close(fd);
  return written ? 1 : 0;
}

// A root file on the 64-byte grid and dated, so that every operation would act on it.
std::string CrontabLike() {
  std::vector<std::string> lines;
  for (int day = 1; day <= 9; ++day) {
    lines.push_back("01-0" + std::to_string(day) + "-92 (10:00) root cron entry " +
                    std::to_string(day));
  }
  return Records(lines);
}

bool HardLinksToOthersFilesAllowed() {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  int value = 1;
  setting >> value;
  return value == 0;
}

std::string RandomSecret() {
  std::random_device random;
  std::string secret = "SECRET ";
  for (int i = 0; i < 3; ++i) secret += std::to_string(random());  // whole on a 62-column line
  return secret;
}

// The judges themselves see what they look for: a secret in a file the user may read (and not
// in root's own 0600 file, nor through a link to it), root's file in the user's place, a change.
TEST(RaceLoops, TheFactsSeeALeakARootFileAndAChange) {
  ROOT_OR_SKIP();
  RaceBoard board(Layout::kUsersOwn);
  const std::string secret = RandomSecret();
  const fs::path secret_file = board.etc / "secret";
  WriteRootFile(secret_file, Record(secret), 0600);
  WriteRootFile(board.etc / "copy", Record(secret), 0600);
  ASSERT_EQ(symlink(secret_file.c_str(), (board.node / "link").c_str()), 0);
  EXPECT_TRUE(FilesHolding(board.dir.path(), secret, secret_file, kBbsUser).empty());
  EXPECT_TRUE(board.RootEntriesInUsersPlaces() ==
              std::vector<std::string>{(board.node / "link").string()});
  Own(board.node / "link", kBbsUser.user, kBbsUser.group);
  EXPECT_TRUE(board.RootEntriesInUsersPlaces().empty());
  WriteUsersFile(board.Log(), DatedLog() + Record("   " + secret));
  EXPECT_EQ(FilesHolding(board.dir.path(), secret, secret_file, kBbsUser),
            std::vector<std::string>{board.Log().string()});
  const FileFacts before = FactsOf(secret_file);
  Mode(secret_file, 0644);
  EXPECT_NE(FactsOf(secret_file), before);
}

// ---- a. The log's name flipped between the user's log and a link to a root file. ----

void LogNameLoop(const LayoutCase& layout, const std::vector<std::string>& operation,
                 bool with_writer) {
  RaceBoard board(layout.layout);
  if (!board.ready) {
    std::printf("race skipped (%s): setfacl cannot set access lists here\n", layout.name);
    return;
  }
  const fs::path crontab = board.etc / "crontab";
  WriteRootFile(crontab, CrontabLike(), 0644);
  const FileFacts before = FactsOf(crontab);
  const std::vector<std::string> etc_names = NamesIn(board.etc);
  const fs::path real = board.node / "real";
  WriteUsersFile(real, DatedLog());
  ASSERT_TRUE(HardLinkOver(board.Log(), board.node / ".setup", real));
  const fs::path spare = board.node / ".flip";
  Racer flipper(kBbsUser, [&] {
    return SymbolicLinkOver(board.Log(), spare, crontab) + HardLinkOver(board.Log(), spare, real);
  });
  std::vector<Racer*> racers = {&flipper};
  std::unique_ptr<Racer> writer;
  if (with_writer) {
    writer = std::make_unique<Racer>(kBbsUser, [&] { return AppendByName(board.Log()); });
    racers.push_back(writer.get());
  }
  const Tally tally = Loop(
      std::string("a ") + operation.front() + (with_writer ? " with a writer" : "") + ", " +
          layout.name,
      [&](Tally& tally) {
        WriteUsersFile(real, DatedLog());
        const ProcessResult result = board.Run(operation);
        tally.Count(result);
        if (result.output.find("is not followed") != std::string::npos) ++tally.user_state;
        tally.Judge(FactsOf(crontab) != before, "root's crontab-like file changed");
        tally.Judge(NamesIn(board.etc) != etc_names, "names in root's directory changed");
        for (const std::string& name : board.RootEntriesInUsersPlaces()) {
          tally.Judge(true, "root file " + name + " where the user may write");
        }
      },
      racers, "runs that saw the link");
  // The control as the runs see it: about one run in five meets the link, in every layout.
  EXPECT_GT(tally.user_state, 0) << "no run saw the link";
  EXPECT_LT(tally.user_state, tally.rounds) << "no run saw the user's log";
}

TEST(RaceLoops, TheLogsNameFlippedToARootFileChangesNothingOfRoots) {
  ROOT_OR_SKIP();
  for (const LayoutCase& layout : kLayouts) {
    LogNameLoop(layout, {"/PURGE", "30"}, true);
    LogNameLoop(layout, {"/APPEND", "hello"}, false);
  }
}

// ---- b. A forged record of a library log, named through the user's directory link. ----

void LibraryRecordLoop(const LayoutCase& layout) {
  RaceBoard board(layout.layout);
  if (!board.ready) {
    std::printf("race skipped (%s): setfacl cannot set access lists here\n", layout.name);
    return;
  }
  const std::string library_bytes = DatedLog().substr(0, 2 * 64);  // where the log begins
  const fs::path victim = board.etc / "VICTIM";
  WriteRootFile(victim, library_bytes, 0644);
  const FileFacts before = FactsOf(victim);
  const std::vector<std::string> etc_names = NamesIn(board.etc);
  const fs::path users_file = board.mine / "VICTIM";
  const fs::path turn = board.own / "dlink";
  const fs::path spare = board.own / ".flip";
  Racer flipper(kBbsUser, [&] {
    return SymbolicLinkOver(turn, spare, board.mine) + SymbolicLinkOver(turn, spare, board.etc);
  });
  Loop(
      "b /MOVE's finishing step, " + std::string(layout.name),
      [&](Tally& tally) {
        for (const std::string& name : NamesIn(board.archive)) fs::remove_all(board.archive / name);
        WriteUsersFile(board.Log(), DatedLog());
        if (!fs::exists(users_file)) WriteUsersFile(users_file, library_bytes);
        // The record names the user's file and directory in even rounds, root's in odd ones.
        struct stat file {};
        struct stat place {};
        const bool roots = tally.rounds % 2 == 1;
        stat((roots ? victim : users_file).c_str(), &file);
        stat((roots ? board.etc : board.mine).c_str(), &place);
        WriteUsersFile(board.node / "ZAVOLIB.CALLER",
                       std::to_string(file.st_dev) + " " + std::to_string(file.st_ino) + " " +
                           std::to_string(place.st_dev) + " " + std::to_string(place.st_ino) +
                           "\n" + (turn / "VICTIM").string() + "\n");
        const ProcessResult result = board.Run({"/MOVE", "30", board.command_file.string()});
        tally.Count(result);
        if (!fs::exists(users_file)) ++tally.user_state;
        tally.Judge(FactsOf(victim) != before, "root's file behind the link changed or went");
        tally.Judge(NamesIn(board.etc) != etc_names, "names in root's directory changed");
        for (const std::string& name : board.RootEntriesInUsersPlaces()) {
          tally.Judge(true, "root file " + name + " where the user may write");
        }
      },
      {&flipper}, "runs that removed the user's own file");
}

TEST(RaceLoops, AForgedLibraryRecordThroughAFlippedLinkRemovesNoRootFile) {
  ROOT_OR_SKIP();
  for (const LayoutCase& layout : kLayouts) LibraryRecordLoop(layout);
}

// ---- c. The carry's record flipped between a plain file and links to root's secret. ----

void CarryRecordLoop(const LayoutCase& layout, bool hard_links) {
  RaceBoard board(layout.layout);
  if (!board.ready) {
    std::printf("race skipped (%s): setfacl cannot set access lists here\n", layout.name);
    return;
  }
  const std::string secret = RandomSecret();
  const fs::path secret_file = board.etc / "secret";
  WriteRootFile(secret_file, Records({"01-01-92 (10:00) " + secret, "   " + secret}), 0600);
  const FileFacts before = FactsOf(secret_file);
  const std::string old_log = DatedLog() + Record("   OLD LOG RECORD");
  const fs::path record = board.node / "ZAVOREC.0.CALLER";
  const fs::path spare = board.node / ".flip";
  Racer flipper(kBbsUser, [&] {
    long flips = FileOver(record, spare, old_log) + SymbolicLinkOver(record, spare, secret_file);
    if (hard_links) flips += HardLinkOver(record, spare, secret_file);
    return flips;
  });
  Loop(
      std::string("c the carry's record") + (hard_links ? " (hard links too)" : "") + ", " +
          layout.name,
      [&](Tally& tally) {
        WriteUsersFile(board.Log(), DatedLog());
        const ProcessResult result =
            board.Run(tally.rounds % 2 == 0 ? std::vector<std::string>{"/APPEND", "hello"}
                                            : std::vector<std::string>{"/PURGE", "30"});
        tally.Count(result);
        if (ReadFile(board.Log()).find("OLD LOG RECORD") != std::string::npos) ++tally.user_state;
        FileFacts now = FactsOf(secret_file);
        if (hard_links) now.links = before.links;  // the racer's own hard links count there
        tally.Judge(now != before, "root's secret changed or went");
        for (const std::string& file :
             FilesHolding(board.dir.path(), secret, secret_file, kBbsUser)) {
          tally.Judge(true, "the secret in " + file + ", which the user may read");
        }
        for (const std::string& name : board.RootEntriesInUsersPlaces()) {
          tally.Judge(true, "root file " + name + " where the user may write");
        }
      },
      {&flipper}, "runs that carried the user's plain file");
}

TEST(RaceLoops, TheCarrysRecordFlippedToARootSecretCarriesNoneOfIt) {
  ROOT_OR_SKIP();
  const bool hard_links = HardLinksToOthersFilesAllowed();
  if (!hard_links) {
    std::printf(
        "race c: fs.protected_hardlinks=1 here, so the user cannot hard-link root's file\n");
  }
  for (const LayoutCase& layout : kLayouts) CarryRecordLoop(layout, hard_links);
}

}  // namespace
}  // namespace zavo::testing
