// The progress indicator's output.
#include "log/progress.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zavo::logops {

void Progress::Start() {
  run_.Print("Working.");
  counter_ = 0;
}

namespace {

constexpr std::string_view kDot = ".";
constexpr std::string_view kTakeBack = "\b \b";

}  // namespace

void Progress::Show() {
  if (run_.options().show_progress_dots) run_.Print(counter_ > 0 ? kDot : kTakeBack);
}

// The counter runs 1 to 100 (a dot at every tenth value), then -100 to -1 (a take-back at every
// tenth value from -100 to -10), then 1 again.
int Progress::StepsToNextShow(int counter) {
  if (counter >= 0 && counter < 100) return 10 - counter % 10;
  if (counter == 100) return 1;
  if (counter >= -10) return 9 - counter;  // through -1, then 1 to 10
  const int to_next_tenth = -counter % 10;
  return to_next_tenth == 0 ? 10 : to_next_tenth;
}

int Progress::CounterAfter(int counter, int steps) {
  if (counter == 100) return -100;
  if (counter < 0 && counter + steps >= 0) return counter + steps + 1;  // 0 is passed over
  return counter + steps;
}

std::size_t Progress::AdvanceWithin(int steps, char* shown) {
  std::size_t used = 0;
  while (steps > 0) {
    const int to_show = StepsToNextShow(counter_);
    if (to_show > steps) {
      counter_ = static_cast<std::int16_t>(CounterAfter(counter_, steps));
      break;
    }
    counter_ = static_cast<std::int16_t>(CounterAfter(counter_, to_show));
    steps -= to_show;
    const std::string_view text = counter_ > 0 ? kDot : kTakeBack;
    text.copy(shown + used, text.size());
    used += text.size();
  }
  return used;
}

// Every 200 steps show the same, so a cycle's text is worked out once and repeated. Where the
// dots are not shown, the counter need not move either: nothing in the run ever shows it.
void Progress::Advance(std::int64_t steps) {
  if (!run_.options().show_progress_dots) return;
  char shown[kCycleText * 16];
  std::size_t used = 0;
  const auto put = [&](std::string_view text) {
    if (used + text.size() > sizeof shown) {
      run_.Print(std::string_view(shown, used));
      used = 0;
    }
    text.copy(shown + used, text.size());
    used += text.size();
  };
  if (steps >= kCycle) {
    char cycle[kCycleText];
    const std::string_view text(cycle, AdvanceWithin(kCycle, cycle));
    for (std::int64_t cycles = steps / kCycle; cycles > 0; --cycles) put(text);
    steps %= kCycle;
  }
  char rest[kCycleText];
  put(std::string_view(rest, AdvanceWithin(static_cast<int>(steps), rest)));
  if (used > 0) run_.Print(std::string_view(shown, used));
}

}  // namespace zavo::logops
