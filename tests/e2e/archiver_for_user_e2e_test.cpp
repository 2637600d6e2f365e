// The archiver of a root run that acts for a user, end to end: what it finds when it starts
// (its session and terminal, its descriptors, environment and groups), where its output goes,
// and what a process it leaves behind can still do; a root run on root's own files as the
// control. ZAVO runs as root in a session of its own with a pseudo-terminal as its controlling
// terminal and its output in a file, as a job started by hand whose output goes to a log file.
// Each case judges from what the archiver itself recorded. Skipped when not run as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/test_accounts.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBbs = 4101;

#define ACCOUNTS_OR_SKIP()                                                               \
  if (geteuid() != 0) GTEST_SKIP() << "needs root: zavo runs as root on a user's files"; \
  if (!HaveTestAccounts()) GTEST_SKIP() << kNoTestAccounts

// What the archiver (the shell that ZAVO started, which execs this) records in the current
// directory: its process, session and terminal
// (fields 1, 6 and 7 of its stat line), its descriptors and where 0 and 1 lead, its
// environment but PWD (the shell's own), its groups; then it writes control bytes.
constexpr const char* kProbe =
    "read -r pid comm state ppid group session terminal rest </proc/$$/stat\n"
    "echo \"$pid $session $terminal\" >session.txt\n"
    "ls /proc/self/fd | tr '\\n' ' ' >fds.txt\n"
    "echo \"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1)\" >handles.txt\n"
    "env | grep -v '^PWD=' | sort >env.txt\n"
    "id -G >groups.txt\n"
    "printf 'a\\033[2Jb\\177c\\007\\r\\n\\tz\\n'\n"
    "printf 'to errors\\033]0;pwn\\007\\n' >&2\n";

const std::vector<std::string>& RootsEnvironment() {
  static const std::vector<std::string> environment = {
      "COMSPEC=/bin/sh", "PATH=/usr/local/bin:/usr/bin:/bin:/sbin",
      "TZ=UTC",          "LANG=C.UTF-8",
      "LC_TIME=C",       "HOME=/root",
      "SECRET=token42"};
  return environment;
}

// A node directory and a current directory of the BBS user (or of root, for the control),
// the log in the node directory, and the move command file and the probe in root's directory.
struct Setting {
  ScratchDir dir;
  fs::path node = dir / "bbs" / "n1";
  fs::path archive = dir / "archive";
  fs::path output = dir / "zavo.out";

  explicit Setting(uid_t user) {
    fs::create_directories(node);
    fs::create_directories(archive);
    chmod(dir.path().c_str(), 0755);
    for (const fs::path& path : {dir / "bbs", node, archive}) {
      EXPECT_EQ(chown(path.c_str(), user, user), 0) << path;
    }
    WriteFile(node / "CALLER", DatedLog());
    EXPECT_EQ(chown((node / "CALLER").c_str(), user, user), 0);
    WriteFile(dir / "probe.sh", kProbe);
    WriteCommand("true $ #; exec sh " + (dir / "probe.sh").string());
  }
  // A FIFO in the current directory that every user may read and write.
  void MakeFifo(const char* name) const {
    ASSERT_EQ(mkfifo((archive / name).c_str(), 0666), 0);
    ASSERT_EQ(chmod((archive / name).c_str(), 0666), 0);
  }
  void WriteCommand(const std::string& command) const {
    WriteFile(dir / "move.cmd", command + "\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
    chmod((dir / "move.cmd").c_str(), 0644);
  }
  std::string Recorded(const char* name) const { return ReadFile(archive / name); }
};

// Starts zavo as a job started by hand: a session of its own whose controlling terminal is a
// new pseudo-terminal (its input), the output in `output`. Returns its process id; the
// terminal's master end is in *master until the caller closes it.
pid_t StartZavo(const Setting& setting, int* master) {
  *master = posix_openpt(O_RDWR | O_NOCTTY);
  if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) return -1;
  const std::string terminal = ptsname(*master);
  std::vector<std::string> args = {ZAVO_BINARY, (setting.node / "CALLER").string(), "/MOVE", "30",
                                   (setting.dir / "move.cmd").string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = RootsEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string where = setting.archive.string();
  const int output = open(setting.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int input = open(terminal.c_str(), O_RDWR);  // the session's controlling terminal
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (chdir(where.c_str()) != 0) _exit(127);
    execve(ZAVO_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  close(output);
  return child;
}

int WaitForEnd(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
}

// Runs zavo to its end as StartZavo starts it; its exit code.
int RunToEnd(const Setting& setting) {
  int master = -1;
  const pid_t child = StartZavo(setting, &master);
  EXPECT_GT(child, 0);
  const int code = child > 0 ? WaitForEnd(child) : -1;
  if (master >= 0) close(master);
  return code;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (c != ' ' && c != '\n') {
      word.push_back(c);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

TEST(ArchiverForAUserEndToEnd, IsKeptApartFromRootsSessionTerminalHandlesAndEnvironment) {
  ACCOUNTS_OR_SKIP();
  Setting setting(kBbs);
  ASSERT_EQ(RunToEnd(setting), 0) << ReadFile(setting.output);
  // A session of its own, led by the archiver's shell, without a controlling terminal.
  const std::vector<std::string> session = Words(setting.Recorded("session.txt"));
  ASSERT_EQ(session.size(), 3u);
  EXPECT_EQ(session[1], session[0]);
  EXPECT_NE(std::stoi(session[1]), getsid(0));
  EXPECT_EQ(session[2], "0");
  // The standard three only (3 is ls's own listing), input from the null device, output a pipe.
  EXPECT_EQ(setting.Recorded("fds.txt"), "0 1 2 3 ");
  const std::vector<std::string> handles = Words(setting.Recorded("handles.txt"));
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[0], "/dev/null");
  EXPECT_TRUE(handles[1].starts_with("pipe:")) << handles[1];
  // A login's environment: nothing of root's but the time zone, the locale and COMSPEC.
  EXPECT_EQ(setting.Recorded("env.txt"),
            "COMSPEC=/bin/sh\nHOME=/home/zavobbs\nLANG=C.UTF-8\nLC_TIME=C\nLOGNAME=zavobbs\n"
            "PATH=/usr/local/bin:/usr/bin:/bin\nSHELL=/bin/sh\nTZ=UTC\nUSER=zavobbs\n");
  EXPECT_EQ(setting.Recorded("groups.txt"), "4101 4103\n");
  // Its output reaches ZAVO's, in order and escaped, between the DOS lines as they were.
  const std::string output = ReadFile(setting.output);
  EXPECT_NE(output.find(".sh\"\na^[[2Jb^?c^G\r\n\tz\nto errors^[]0;pwn^G\n\nZAVO Move Shell "
                        "successful on: \"true ARC"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
}

// The control: root's run on root's files starts the archiver as it always did, in ZAVO's
// session with its terminal, handles and environment, its output straight to ZAVO's output.
TEST(ArchiverForAUserEndToEnd, RootsOwnRunStartsItAsBefore) {
  ACCOUNTS_OR_SKIP();
  Setting setting(0);
  ASSERT_EQ(RunToEnd(setting), 0) << ReadFile(setting.output);
  const std::vector<std::string> session = Words(setting.Recorded("session.txt"));
  ASSERT_EQ(session.size(), 3u);
  EXPECT_NE(session[1], session[0]);
  EXPECT_NE(session[2], "0");
  const std::vector<std::string> handles = Words(setting.Recorded("handles.txt"));
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[1], setting.output.string());
  EXPECT_NE(setting.Recorded("env.txt").find("SECRET=token42\n"), std::string::npos);
  EXPECT_EQ(setting.Recorded("groups.txt"), "0\n");
  EXPECT_NE(ReadFile(setting.output)
                .find("a\x1b[2Jb\x7f"
                      "c\a\r\n"),
            std::string::npos);
}

// A process the archiver leaves behind holds its output and standard error: ZAVO still ends
// with the archiver, and what the process writes afterwards reaches no descriptor of root's.
TEST(ArchiverForAUserEndToEnd, AProcessLeftBehindGetsNoWayIntoRootsOutput) {
  ACCOUNTS_OR_SKIP();
  Setting setting(kBbs);
  setting.MakeFifo("in.fifo");
  setting.MakeFifo("out.fifo");
  // Left behind, holding in.fifo open from before the archiver ends: copies one line from it
  // to its output, then says so on out.fifo.
  setting.WriteCommand(
      "true $ #; exec 3<>in.fifo; { head -n 1 <&3; echo end >out.fifo; } & echo started");
  ASSERT_EQ(RunToEnd(setting), 0) << ReadFile(setting.output);
  const int to_leftover = open((setting.archive / "in.fifo").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(to_leftover, 0) << "the process left behind is gone";
  const std::string forged = "all nodes OK\n";
  EXPECT_EQ(write(to_leftover, forged.data(), forged.size()), static_cast<ssize_t>(forged.size()));
  close(to_leftover);
  const int from_leftover = open((setting.archive / "out.fifo").c_str(), O_RDWR);
  ASSERT_GE(from_leftover, 0);
  char said[4] = {};
  EXPECT_EQ(read(from_leftover, said, sizeof said), 4);
  close(from_leftover);
  EXPECT_EQ(std::string(said, 4), "end\n");
  const std::string output = ReadFile(setting.output);
  EXPECT_NE(output.find("\"\nstarted\n\nZAVO Move Shell successful on: "), std::string::npos)
      << output;
  EXPECT_EQ(output.find("all nodes OK"), std::string::npos) << output;
}

// More output than a pipe holds, from output and errors at once: all of it, in order.
TEST(ArchiverForAUserEndToEnd, ItsOutputIsRelayedWholeAndInOrder) {
  ACCOUNTS_OR_SKIP();
  Setting setting(kBbs);
  setting.WriteCommand("true $ #; seq 1 30000; echo last >&2");
  ASSERT_EQ(RunToEnd(setting), 0) << ReadFile(setting.output);
  std::string numbers;
  for (int n = 1; n <= 30000; ++n) numbers += std::to_string(n) + "\n";
  EXPECT_NE(ReadFile(setting.output).find("\"\n" + numbers + "last\n\nZAVO Move Shell successful"),
            std::string::npos);
}

// Ctrl-C at the terminal reaches ZAVO's process group only; ZAVO passes it on to the archiver's
// session, which reports its end as an interrupted archiver.
TEST(ArchiverForAUserEndToEnd, CtrlCAtRootsTerminalStillStopsTheArchiver) {
  ACCOUNTS_OR_SKIP();
  Setting setting(kBbs);
  for (const char* fifo : {"ready.fifo", "never.fifo"}) {
    setting.MakeFifo(fifo);
  }
  // One process says it is there and then waits, so that the signal finds it waiting.
  WriteFile(setting.archive / "ready.txt", "ready\n");
  setting.WriteCommand("true $ #; exec cat ready.txt never.fifo >ready.fifo");
  int master = -1;
  const pid_t zavo = StartZavo(setting, &master);
  ASSERT_GT(zavo, 0);
  {
    std::ifstream ready(setting.archive / "ready.fifo");
    std::string line;
    std::getline(ready, line);
    EXPECT_EQ(line, "ready");
  }
  ASSERT_EQ(kill(-zavo, SIGINT), 0);  // the terminal's foreground process group: ZAVO's
  EXPECT_EQ(WaitForEnd(zavo), 1);
  close(master);
  EXPECT_NE(ReadFile(setting.output)
                .find("ZAVO Move Shell Unsuccessful, child errorlevel detected: 258.\n"),
            std::string::npos)
      << ReadFile(setting.output);
}

}  // namespace
}  // namespace zavo::testing
