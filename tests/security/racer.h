// A racer: a real process of another user that runs one step in a tight loop, with no pause
// and no handshake, until it is stopped; the loop is the race. It counts the steps that did
// what they meant to (a name flipped, a record appended), so a test can show that the loop
// really ran while the program under test did.
#ifndef ZAVO_TESTS_SECURITY_RACER_H_
#define ZAVO_TESTS_SECURITY_RACER_H_

#include <sys/types.h>

#include <functional>

namespace zavo::testing {

// The ids a racer takes before its first step: its user, its group and supplementary groups.
struct RacerIds {
  uid_t user;
  gid_t group;
  gid_t supplementary;
};

class Racer {
 public:
  // A step returns how many of its actions succeeded.
  using Step = std::function<long()>;

  // Forks the racer, which drops to `ids` and runs `step` until Stop(); it ends with the test
  // process too.
  Racer(const RacerIds& ids, Step step);
  ~Racer();
  Racer(const Racer&) = delete;
  Racer& operator=(const Racer&) = delete;

  // The successful actions counted so far.
  long Count() const;
  // Kills the racer and waits for it. False when it had ended by itself before (it could not
  // take its ids, or its step failed hard): then it raced nothing.
  bool Stop();

 private:
  pid_t pid_ = -1;
  void* shared_ = nullptr;  // one page shared with the racer: its count
};

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SECURITY_RACER_H_
