// The built zavo among real processes: a second and a third zavo while the first one holds its
// locks (stopped in its archive command on a FIFO, so the overlap is certain), a program that
// holds the log open for writing or reading, the log's owner and mode, the reserved names and
// the log that is left as it is when the result equals it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

std::string DatedLog() {
  return Records({"11-17-91 (10:00)  OLD CALLER", "   Minutes used: 5", "11-18-91 (10:00)  OLD",
                  "01-14-92 (10:00)  YOUNG CALLER", "   Minutes used: 7",
                  "01-15-92 (09:00)  CALLER", "   Minutes used: 3",
                  "01-15-92 (10:00)  LAST CALLER"});
}
std::string OldPart() { return DatedLog().substr(0, 3 * 64); }
std::string KeptPart() { return DatedLog().substr(3 * 64); }

// A zavo started in the background with its output read as it comes.
class BackgroundZavo {
 public:
  BackgroundZavo(const std::filesystem::path& directory, const std::string& arguments) {
    const std::string command = "cd '" + directory.string() + "' && COMSPEC=/bin/sh exec '" +
                                ZAVO_BINARY + "' " + arguments + " 2>&1";
    pipe_ = popen(command.c_str(), "r");
  }
  ~BackgroundZavo() {
    if (pipe_ != nullptr) pclose(pipe_);
  }
  // Reads lines until one starts with `start`; false at the end of the output.
  bool ReadUntil(const std::string& start) {
    char line[512];
    while (fgets(line, sizeof(line), pipe_) != nullptr) {
      output_ += line;
      if (std::string(line).starts_with(start)) return true;
    }
    return false;
  }
  // The rest of the output and the exit code.
  int Finish() {
    ReadUntil("\x01");
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  FILE* pipe_ = nullptr;
  std::string output_;
};

TEST(LivingSystemEndToEnd, RunsWaitForTheRunThatHoldsTheirDirectoryOrTheirLog) {
  ScratchDir dir;
  dir.Write("n1/CALLER", DatedLog());
  dir.Write("n2/CALLER", DatedLog());
  dir.Write("other/KEEP", "");
  const std::string ready = (dir / "ready").string();
  const std::string go = (dir / "go").string();
  ASSERT_EQ(mkfifo(ready.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  // The first run's archive command reports on one FIFO and waits on the other.
  dir.Write("archive/MOVE.CMD", "echo $ # > " + ready + "; cat " + go +
                                    " > /dev/null\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");

  BackgroundZavo first(dir / "archive", "../n1/CALLER /MOVE 30 MOVE.CMD");
  {
    const int reported = open(ready.c_str(), O_RDONLY);  // the first run is in its archive step
    ASSERT_GE(reported, 0);
    char buffer[256];
    while (read(reported, buffer, sizeof(buffer)) > 0) {
    }
    close(reported);
  }
  BackgroundZavo second(dir / "archive", "../n2/CALLER /PURGE 30");
  ASSERT_TRUE(
      second.ReadUntil("Waiting for another ZAVO run that uses the temporary files of "
                       "the current directory..."))
      << second.output();
  BackgroundZavo third(dir / "other", "../n1/CALLER /APPEND Backup done");
  ASSERT_TRUE(third.ReadUntil("Waiting for another ZAVO run on caller log \"../N1/CALLER\"..."))
      << third.output();
  {
    const int release = open(go.c_str(), O_WRONLY);
    ASSERT_GE(release, 0);
    close(release);
  }

  EXPECT_EQ(first.Finish(), 0) << first.output();
  EXPECT_EQ(second.Finish(), 0) << second.output();
  EXPECT_EQ(third.Finish(), 0) << third.output();
  EXPECT_EQ(dir.Read("archive/LIB111791.LOG"), OldPart());
  EXPECT_EQ(dir.Read("n2/CALLER"), KeptPart());
  const std::string n1 = dir.Read("n1/CALLER");
  ASSERT_EQ(n1.size(), KeptPart().size() + 64) << n1;
  EXPECT_TRUE(n1.starts_with(KeptPart()));
  EXPECT_NE(n1.find("ZAVO: Backup done"), std::string::npos);
  EXPECT_FALSE(dir.Exists("archive/ZAVOLOG.TMP"));
  EXPECT_FALSE(dir.Exists("archive/MOVELOG.TMP"));
}

TEST(LivingSystemEndToEnd, LogOpenForWritingIsKeptAndALogOpenForReadingIsReplaced) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  const std::string log = (dir / "CALLER").string();
  const std::string record = Record("01-15-92 (14:06)  A CALLER WHILE ZAVO RAN");

  const int writer = open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  const ProcessResult refused = RunZavo(dir.path(), {"CALLER", "/PURGE", "30"});
  // The note names the writer: this test program.
  EXPECT_TRUE(refused.output.ends_with(
      "Runtime error 5 at delete CALLER.\nNote: caller log \"CALLER\" could not be replaced: "
      "\"zavo_tests\" (process " +
      std::to_string(getpid()) + ") holds it open for writing.\n"))
      << refused.output;
  EXPECT_EQ(refused.exit_code, 5);
  ASSERT_EQ(write(writer, record.data(), record.size()), static_cast<ssize_t>(record.size()));
  close(writer);
  EXPECT_EQ(dir.Read("CALLER"), DatedLog() + record);

  const int reader = open(log.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  const ProcessResult done = RunZavo(dir.path(), {"CALLER", "/PURGE", "30"});
  EXPECT_EQ(done.exit_code, 0) << done.output;
  EXPECT_EQ(dir.Read("CALLER"), KeptPart() + record);
  std::string seen(1024, '\0');
  seen.resize(static_cast<std::size_t>(read(reader, seen.data(), seen.size())));
  close(reader);
  EXPECT_EQ(seen, DatedLog() + record);
}

// A writer process appends short records (each in one write, opening the log for each, as a
// BBS does) while /FIX rewrites the log again and again: no run refuses a log that only grew,
// and at the end every record is in the log once, whole.
TEST(LivingSystemEndToEnd, LogThatGrowsDuringRunsLosesNoRecordAndIsNotRefused) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(4000));
  const std::string log = (dir / "CALLER").string();
  constexpr int kRecords = 300;
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (int i = 0; i < kRecords; ++i) {
      char record[32];
      const int size = std::snprintf(record, sizeof(record), "REC %04d\r\n", i);
      const int file = open(log.c_str(), O_WRONLY | O_APPEND);
      if (file < 0 || write(file, record, static_cast<std::size_t>(size)) != size) _exit(1);
      close(file);
      usleep(300);
    }
    _exit(0);
  }
  int runs = 0;
  int status = 0;
  while (waitpid(writer, &status, WNOHANG) == 0) {
    const ProcessResult run = RunZavo(dir.path(), {"CALLER", "/FIX"});
    ++runs;
    EXPECT_EQ(run.output.find("changed while it was being processed"), std::string::npos)
        << run.output;
    // A run that finds the writer holding the log leaves it, with /FIX's warnings; one whose
    // log is out of step again after its repair (records appended meanwhile) does no /FIX and
    // ends with the usage text and exit code 1.
    const bool usage =
        run.exit_code == 1 &&
        run.output.find("No valid options specified on command line.") != std::string::npos;
    EXPECT_TRUE(run.exit_code == 0 || usage ||
                run.output.find("Warning: could not delete old caller log") != std::string::npos)
        << run.output;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const ProcessResult last = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(last.exit_code, 0) << last.output;
  const std::string fixed = dir.Read("CALLER");
  ASSERT_EQ(fixed.size() % 64, 0u);
  EXPECT_TRUE(fixed.starts_with(NumberedLog(4000)));
  std::vector<std::string> expected;
  for (int i = 0; i < kRecords; ++i) {
    char record[32];
    std::snprintf(record, sizeof(record), "REC %04d", i);
    expected.push_back(Record(record));
  }
  // Each record whole on a line of its own, once. Records that reached the old log in the
  // moment of a swap follow those written into the new log meanwhile, so the order may differ.
  std::vector<std::string> found;
  for (std::size_t at = NumberedLog(4000).size(); at < fixed.size(); at += 64) {
    found.push_back(fixed.substr(at, 64));
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected) << runs << " runs";
}

// A writer stops a run only when the run would replace the log: a result equal to the log
// replaces nothing, and the run succeeds with the writer still there.
TEST(LivingSystemEndToEnd, LogOpenForWritingDoesNotStopARunThatChangesNothing) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"CALLER", "/FIX"},
        std::vector<std::string>{"CALLER", "/PURGE", "30000"}}) {
    ScratchDir dir;
    dir.Write("CALLER", DatedLog());
    const int writer = open((dir / "CALLER").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    const ProcessResult result = RunZavo(dir.path(), arguments);
    close(writer);
    EXPECT_TRUE(result.output.ends_with(ExitLine(0))) << result.output;
    EXPECT_EQ(result.output.find("Warning"), std::string::npos) << result.output;
    EXPECT_EQ(result.exit_code, 0) << arguments[1];
    EXPECT_EQ(dir.Read("CALLER"), DatedLog());
  }
}

TEST(LivingSystemEndToEnd, ReplacedLogKeepsOwnerGroupAndMode) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  const std::string log = (dir / "CALLER").string();
  ASSERT_EQ(chmod(log.c_str(), 0660), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(log.c_str(), 4321, 4322), 0);
  }
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "30"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), KeptPart());
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
}

// Run as nobody without supplementary groups, zavo can keep neither the owner nor the group.
const std::string kOwnerNote =
    "Note: caller log \"CALLER\" now belongs to the user running ZAVO and that user's group; its "
    "old owner and group could not be kept (not run as root, and not a member of the group). Its "
    "permissions were kept.\n";

bool CanRunAsAnotherUser() { return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0; }
constexpr const char* kNeedsAnotherUser =
    "needs root and setpriv to run zavo as another user than the log's owner";

// The scratch directory open to everyone, with `log` as CALLER owned by another user (4321).
void WriteForeignLog(const ScratchDir& dir, const std::string& log) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  dir.Write("CALLER", log);
  const std::string path = (dir / "CALLER").string();
  ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
}

// Runs zavo in `dir` as user 65534 with the given groups (setpriv's --groups list, or
// --clear-groups when empty), its output and exit code as RunZavo gives them.
ProcessResult RunAsAnotherUser(const ScratchDir& dir, const std::string& groups,
                               const std::string& arguments) {
  const std::filesystem::path out =
      dir.path().parent_path() / (dir.path().filename().string() + ".out");
  const std::string group_option = groups.empty() ? "--clear-groups" : "--groups=" + groups;
  const std::string command =
      "cd '" + dir.path().string() + "' && /usr/bin/setpriv --reuid=65534 --regid=65534 " +
      group_option + " '" + ZAVO_BINARY + "' " + arguments + " > '" + out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ProcessResult result;
  result.output = ReadFile(out);
  std::filesystem::remove(out);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs zavo in `dir` as the user nobody (65534), not as root, without supplementary groups.
ProcessResult RunAsNobody(const ScratchDir& dir, const std::string& arguments) {
  return RunAsAnotherUser(dir, "", arguments);
}

// Not root: the mode is kept, the group too when the user is a member of it, and the note says
// exactly what could not be kept.
TEST(LivingSystemEndToEnd, RunWithoutRootKeepsTheModeAndTheGroupItMaySetAndSaysWhatWasLost) {
  if (!CanRunAsAnotherUser()) GTEST_SKIP() << kNeedsAnotherUser;
  struct Case {
    std::string groups;  // the user's supplementary groups
    gid_t group_after;
    std::string note;
  };
  const Case cases[] = {
      {"", 65534,
       "Note: caller log \"CALLER\" now belongs to the user running ZAVO and that user's group; "
       "its old owner and group could not be kept (not run as root, and not a member of the "
       "group). Its permissions were kept.\n"},
      {"4322", 4322,
       "Note: caller log \"CALLER\" now belongs to the user running ZAVO; its old owner could not "
       "be kept (not run as root). Its group and permissions were kept.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups);
    ScratchDir dir;
    WriteForeignLog(dir, DatedLog());
    const std::string log = (dir / "CALLER").string();
    const ProcessResult result = RunAsAnotherUser(dir, c.groups, "CALLER /PURGE 30");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(result.output.ends_with(c.note + ExitLine(0))) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), KeptPart());
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, c.group_after);
  }
}

// The library log holds the same calls as the log: it gets the log's mode, owner and group, and
// the archiver creates nothing more open than the log.
TEST(LivingSystemEndToEnd, LibraryLogAndArchiveAreNoMoreOpenThanTheLog) {
  ScratchDir dir;
  dir.Write("CALLER", DatedLog());
  const std::string log = (dir / "CALLER").string();
  ASSERT_EQ(chmod(log.c_str(), 0660), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(log.c_str(), 4321, 4322), 0);
  }
  dir.Write("MOVE.CMD", "cat # > $\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "30", "MOVE.CMD"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  struct stat library {};
  ASSERT_EQ(stat((dir / "LIB111791.LOG").c_str(), &library), 0);
  EXPECT_EQ(library.st_mode & 07777, 0660u);
  if (root) {
    EXPECT_EQ(library.st_uid, 4321u);
    EXPECT_EQ(library.st_gid, 4322u);
  }
  const std::vector<std::string> names = NamesIn(dir.path());
  const auto archive = std::find_if(
      names.begin(), names.end(), [](const std::string& name) { return name.starts_with("ARC"); });
  ASSERT_NE(archive, names.end());
  struct stat archived {};
  ASSERT_EQ(stat((dir / *archive).c_str(), &archived), 0);
  EXPECT_EQ(archived.st_mode & 07117, 0u) << std::oct << archived.st_mode;
}

// The automatic repair has replaced the log when the run ends in another way than its exit-code
// line: the note still comes, last.
TEST(LivingSystemEndToEnd, OwnerNoteFollowsEveryEndAfterTheRepairReplacedTheLog) {
  if (!CanRunAsAnotherUser()) GTEST_SKIP() << kNeedsAnotherUser;
  struct Case {
    std::string log;
    std::string arguments;
    std::string end;  // the run's last line before the note
    int exit_code;
  };
  const Case cases[] = {
      // No operation recognised: the usage text.
      {DatedLog() + "short\r\n", "CALLER /XYZ",
       "          [move command file] - full path and name of file with move cmd\n", -1},
      // The engine's direct end: the last dashed line is no date.
      {DatedLog() + "ab-cd\r\n", "CALLER /PURGE 30",
       "Bad date error, caller log dates not in proper format.\nNote: line 9 of caller log "
       "\"CALLER\", the last one that holds a \"-\", has no date in its first eight characters: "
       "\"ab-cd" +
           std::string(57, ' ') + "\"\n",
       1},
      // A fatal line: the library log's name is taken.
      {DatedLog() + "short\r\n", "CALLER /MOVE 30 MOVE.CMD",
       "Runtime error 5 at rename MOVELOG.TMP to LIB111791.LOG.\n", 5},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteForeignLog(dir, c.log);
    dir.Write("MOVE.CMD", "true $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
    dir.Write("LIB111791.LOG", "an earlier library log");
    // The directory is nobody's own, not everyone's: a move command file in a directory that
    // every user may write is refused.
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const ProcessResult result = RunAsNobody(dir, c.arguments);
    EXPECT_TRUE(result.output.ends_with(c.end + kOwnerNote)) << result.output;
    if (c.exit_code >= 0) {
      EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments;
    }
    struct stat st {};
    ASSERT_EQ(stat((dir / "CALLER").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << c.arguments;
  }
}

TEST(LivingSystemEndToEnd, LogNamedLikeATemporaryFileIsRefused) {
  ScratchDir dir;
  dir.Write("zavolog.tmp", DatedLog());
  const ProcessResult result = RunZavo(dir.path(), {"zavolog.tmp", "/SPLIT"});
  EXPECT_EQ(result.output, Heading("ZAVOLOG.TMP") +
                               "Error: caller log \"ZAVOLOG.TMP\" has the name of a temporary file "
                               "(ZAVOLOG.TMP, MOVELOG.TMP or ZAVOLCK.*). Nothing done.\n" +
                               ExitLine(1));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.Read("zavolog.tmp"), DatedLog());
  EXPECT_FALSE(dir.Exists("zavolog.1"));
}

TEST(LivingSystemEndToEnd, ResultEqualToTheLogLeavesTheLogAsItIs) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(8));
  struct stat before {};
  ASSERT_EQ(stat((dir / "CALLER").c_str(), &before), 0);
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  struct stat after {};
  ASSERT_EQ(stat((dir / "CALLER").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
}

}  // namespace
}  // namespace zavo::testing
