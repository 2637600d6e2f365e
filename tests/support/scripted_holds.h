// ScriptedHolds: a platform whose holds of other opens (HoldOpens, HoldsOpens) answer as a test
// says, over another platform (the fake file system, say) for everything else.
#ifndef ZAVO_TESTS_SUPPORT_SCRIPTED_HOLDS_H_
#define ZAVO_TESTS_SUPPORT_SCRIPTED_HOLDS_H_

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <vector>

#include "dos/forwarding_platform.h"

namespace zavo::testing {

// Forwards to `target`, with HoldOpens answering as the test says: each call takes the next
// answer (the last one repeats); HoldsOpens answers `still_holding`. Each pause may run a step
// of another program (`during_pause`, given how many pauses there were).
class ScriptedHolds : public dos::ForwardingPlatform {
 public:
  explicit ScriptedHolds(dos::Platform& target) : ForwardingPlatform(target) {}

  dos::Status HoldOpens(dos::FileId /*file*/) override {
    const dos::Status answer =
        holds.empty() ? dos::Status::Error(ENOTSUP) : holds[std::min(hold_calls, holds.size() - 1)];
    ++hold_calls;
    holding = holding || answer.ok();
    return answer;
  }
  dos::Status ReleaseOpens(dos::FileId /*file*/) override {
    ++releases;
    holding = false;
    return dos::Status::Ok();
  }
  dos::Status HoldsOpens(dos::FileId /*file*/, bool* answer) override {
    *answer = still_holding;
    return dos::Status::Ok();
  }
  void Pause(std::int64_t millis) override {
    ForwardingPlatform::Pause(millis);
    ++pauses;
    if (during_pause) during_pause(pauses);
  }

  std::vector<dos::Status> holds;
  bool still_holding = true;
  std::function<void(int)> during_pause;
  std::size_t hold_calls = 0;
  int releases = 0;
  int pauses = 0;
  bool holding = false;
};

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_SCRIPTED_HOLDS_H_
