// The archiver kept apart: its pipe, its descriptors, its environment, the copy of its output.
#include "dos/posix_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "text/control_bytes.h"

namespace zavo::dos {
namespace {

// How long one look at the pipe waits before the child's end is looked at again.
constexpr int kLookMillis = 50;

// The handler may only store a value, so this one slot carries a signal to PassOnPending; zero
// means none, and a later signal overwrites one not yet passed on.
volatile sig_atomic_t pending_signal = 0;

void Remember(int signal_number) { pending_signal = signal_number; }

// Sends the signal received meanwhile, if any, to the child's session.
void PassOnPending(pid_t child) {
  if (const int signal_number = pending_signal; signal_number != 0) {
    // Cleared before the kill, so that a signal arriving during the call stays for the next look.
    pending_signal = 0;
    // A negative id addresses a process group: as leader of its own session the child leads a
    // group numbered like its pid, so what it started there is reached too.
    kill(-child, signal_number);
  }
}

// The "=" keeps longer names out: LANG=C passes, LANGUAGE=de does not, while LC_ is a true prefix
// that lets LC_ALL=C through.
bool Kept(std::string_view entry) {
  return entry.starts_with("TZ=") || entry.starts_with("LANG=") || entry.starts_with("LC_");
}

std::vector<std::string> LoginEnvironment(const UserEntry& user,
                                          const std::vector<std::string>& inherited,
                                          std::string_view interpreter) {
  std::vector<std::string> entries = {
      "HOME=" + (user.home.empty() ? std::string("/") : user.home), "USER=" + user.name,
      "LOGNAME=" + user.name, "SHELL=" + (user.shell.empty() ? std::string("/bin/sh") : user.shell),
      "PATH=" + std::string(kLoginPath)};
  for (const std::string& entry : inherited) {
    if (Kept(entry)) entries.push_back(entry);
  }
  if (!interpreter.empty()) entries.push_back("COMSPEC=" + std::string(interpreter));
  return entries;
}

}  // namespace

ChildApart::~ChildApart() {
  // -1 means not open; RelayAndWait sets it back after closing an end, so no descriptor is closed
  // twice.
  if (read_end_ >= 0) close(read_end_);
  if (write_end_ >= 0) close(write_end_);
  if (actions_made_) posix_spawn_file_actions_destroy(&actions_);
}

Status ChildApart::Prepare(const UserEntry& user, const std::vector<std::string>& inherited,
                           std::string_view interpreter) {
  int ends[2];
  // Close-on-exec removes the pipe's own numbers from the child; the copies that dup2 makes on 1
  // and 2 lack that flag and stay.
  if (pipe2(ends, O_CLOEXEC) != 0) return Status::Error(errno);
  read_end_ = ends[0];
  write_end_ = ends[1];
  if (const int e = posix_spawn_file_actions_init(&actions_); e != 0) return Status::Error(e);
  actions_made_ = true;
  int e = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (e == 0) e = posix_spawn_file_actions_adddup2(&actions_, write_end_, STDOUT_FILENO);
  if (e == 0) e = posix_spawn_file_actions_adddup2(&actions_, write_end_, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Every descriptor is close-on-exec already; this holds for those a library opened.
  if (e == 0) e = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
#endif
  if (e != 0) return Status::Error(e);
  environment_ = LoginEnvironment(user, inherited, interpreter);
  pointers_.clear();
  // The pointers lead into the strings of environment_, so they are taken only once it is
  // complete: a string added later could move them.
  for (std::string& entry : environment_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
  return Status::Ok();
}

// Zero tells the caller that no session can be had; Spawn then refuses with ENOSYS.
short ChildApart::SpawnFlags() {
#ifdef POSIX_SPAWN_SETSID
  return POSIX_SPAWN_SETSID;
#else
  return 0;
#endif
}

void ChildApart::CopyOut(const char* data, std::size_t size) {
  if (output_failed_) return;  // the rest is read and dropped, so that the child never blocks
  const std::string shown =
      text::EscapeControlBytes(std::string_view(data, size), text::LineBytes::kKeep);
  std::size_t done = 0;
  while (done < shown.size()) {
    const ssize_t n = write(STDOUT_FILENO, shown.data() + done, shown.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_failed_ = true;
      return;
    }
    // A write may take only a part: of 100 bytes with 60 taken, the next turn sends 40 from offset
    // 60.
    done += static_cast<std::size_t>(n);
  }
}

void ChildApart::CatchToPassOn(const sigset_t& signals) {
  // A signal left from an earlier run must not hit the new child.
  pending_signal = 0;
  struct sigaction remember {};
  remember.sa_handler = Remember;  // no SA_RESTART: the wait on the pipe ends at once
  sigemptyset(&remember.sa_mask);
  for (const int signal_number : {SIGINT, SIGQUIT}) {
    if (sigismember(&signals, signal_number) == 1) sigaction(signal_number, &remember, nullptr);
  }
}

int ChildApart::RelayAndWait(pid_t child, int* wait_status) {
  // While the program held a writing end itself, read would never report the end of the output.
  close(write_end_);
  write_end_ = -1;
  bool ended = false;
  std::size_t after_end = 0;
  char buffer[4096];
  while (after_end <= kMostAfterEnd) {
    PassOnPending(child);
    if (!ended) {
      // Asked before the poll: once the child is seen ended, all it wrote is already in the pipe,
      // so a poll without waiting finds it.
      const pid_t got = waitpid(child, wait_status, WNOHANG);
      if (got < 0 && errno != EINTR) return errno;
      ended = got == child;
    }
    pollfd look{read_end_, POLLIN, 0};
    const int ready = poll(&look, 1, ended ? 0 : kLookMillis);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && !ended) continue;
    if (ready <= 0) break;  // ended, and nothing more ready
    const ssize_t n = read(read_end_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // no writer left
    CopyOut(buffer, static_cast<std::size_t>(n));
    if (ended) after_end += static_cast<std::size_t>(n);
  }
  // Closed before the wait that blocks: a child still writing gets an error instead of hanging on
  // a full pipe.
  close(read_end_);
  read_end_ = -1;
  // Reached with the child still running when it closed its output early; a caught signal
  // interrupts waitpid and is passed on before waiting again.
  while (!ended) {
    if (waitpid(child, wait_status, 0) == child) break;
    if (errno != EINTR) return errno;
    PassOnPending(child);
  }
  return 0;
}

}  // namespace zavo::dos
