// The archiver started for a user, kept apart from the program that started it: a session of
// its own, the null device as its input, no descriptor but the standard three, the environment
// of a login of the user, and its output and errors through a pipe that the program copies,
// control bytes escaped, to its own standard output. So nothing of the superuser's reaches it:
// neither the terminal, nor the descriptors behind the program's output, nor its environment.
#ifndef ZAVO_DOS_POSIX_CHILD_H_
#define ZAVO_DOS_POSIX_CHILD_H_

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "dos/platform.h"

namespace zavo::dos {

class ChildApart {
 public:
  ChildApart() = default;
  ChildApart(const ChildApart&) = delete;
  ChildApart& operator=(const ChildApart&) = delete;
  ~ChildApart();

  // Makes the pipe, the child's descriptors and its environment: that of a login of `user`
  // (HOME, USER, LOGNAME, SHELL from the entry, kLoginPath as PATH), the time zone and locale
  // of `inherited` (NAME=value entries), and COMSPEC as `interpreter` when it is not empty.
  Status Prepare(const UserEntry& user, const std::vector<std::string>& inherited,
                 std::string_view interpreter);
  // The spawn flags to add: a session of its own.
  static short SpawnFlags();
  posix_spawn_file_actions_t* actions() { return &actions_; }
  char** environment() { return pointers_.data(); }

  // Before the start: from now on each signal of `signals` (interrupt, quit) that the program
  // receives is kept, to be passed on to the child's session, which no terminal reaches. The
  // caller puts the signals' old handling back after RelayAndWait.
  static void CatchToPassOn(const sigset_t& signals);
  // After the start: gives up the pipe's writing end, copies the child's output until it has
  // ended and the pipe has nothing more ready (at most kMostAfterEnd bytes after its end, so
  // that a process it left behind cannot keep the run going), passing on the signals caught
  // meanwhile, and reaps it into *wait_status. Returns 0 or the error number of the wait.
  int RelayAndWait(pid_t child, int* wait_status);

  static constexpr std::size_t kMostAfterEnd = 1 << 16;

 private:
  void CopyOut(const char* data, std::size_t size);

  int read_end_ = -1;
  int write_end_ = -1;
  bool actions_made_ = false;
  bool output_failed_ = false;
  posix_spawn_file_actions_t actions_{};
  std::vector<std::string> environment_;
  std::vector<char*> pointers_;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_POSIX_CHILD_H_
