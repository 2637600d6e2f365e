// A racer process: fork, drop to the user's ids, loop.
#include "security/racer.h"

#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace zavo::testing {
namespace {

std::atomic<long>* CounterIn(void* shared) { return static_cast<std::atomic<long>*>(shared); }

// In the child: the ids of the user, then the loop, until a signal ends the process.
[[noreturn]] void RunAs(const RacerIds& ids, const Racer::Step& step, std::atomic<long>* count) {
  const gid_t groups[] = {ids.group, ids.supplementary};
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || setgroups(2, groups) != 0 ||
      setgid(ids.group) != 0 || setuid(ids.user) != 0 || getuid() != ids.user) {
    _exit(90);
  }
  for (;;) count->fetch_add(step(), std::memory_order_relaxed);
}

}  // namespace

Racer::Racer(const RacerIds& ids, Step step) {
  shared_ = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared_ == MAP_FAILED) throw std::runtime_error("racer: no shared page");
  std::atomic<long>* count = new (shared_) std::atomic<long>(0);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("racer: fork failed");
  if (pid_ == 0) RunAs(ids, step, count);
}

Racer::~Racer() {
  (void)Stop();
  munmap(shared_, sizeof(std::atomic<long>));
}

long Racer::Count() const { return CounterIn(shared_)->load(std::memory_order_relaxed); }

bool Racer::Stop() {
  if (pid_ <= 0) return false;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace zavo::testing
