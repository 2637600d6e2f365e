// The "Working." indicator: a dot every ten lines, ten dots at most, then the dots are taken back
// one by one (backspace, blank, backspace); the pattern repeats every 200 lines.
#ifndef ZAVO_LOG_PROGRESS_H_
#define ZAVO_LOG_PROGRESS_H_

#include <cstddef>
#include <cstdint>

#include "session/run.h"

namespace zavo::logops {

class Progress {
 public:
  explicit Progress(session::Run& run) : run_(run) {}

  // Prints "Working." without ending the line and resets the indicator.
  void Start();
  // Called once per line, before the line is read.
  void Step() {
    ++counter_;
    if (counter_ == 101) counter_ = -100;
    if (counter_ == 0) counter_ = 1;
    if (counter_ % 10 == 0) [[unlikely]]
      Show();
  }
  // The same as `steps` calls of Step, with the output of the shown steps written at once.
  void Advance(std::int64_t steps);

 private:
  void Show();
  // The steps from the counter's value to the next shown step (1 to 19), and the counter after
  // `steps` steps from `counter`, no more than that many.
  static int StepsToNextShow(int counter);
  static int CounterAfter(int counter, int steps);
  // Advances the counter by at most one cycle of steps, the shown text into `shown`; returns
  // its length. A cycle of 200 steps shows ten dots and ten take-backs.
  std::size_t AdvanceWithin(int steps, char* shown);
  static constexpr int kCycle = 200;
  static constexpr std::size_t kCycleText = 40;

  session::Run& run_;
  std::int16_t counter_ = 0;  // 1 to 100 while dots appear, -100 to -1 while they go back
};

}  // namespace zavo::logops

#endif  // ZAVO_LOG_PROGRESS_H_
