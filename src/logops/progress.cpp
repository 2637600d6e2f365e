// The progress indicator's output.
#include "logops/progress.h"

#include <string_view>

namespace zavo::logops {

void Progress::Start() {
  run_.Print("Working.");
  counter_ = 0;
}

void Progress::Show() {
  constexpr std::string_view kDot = ".";
  constexpr std::string_view kTakeBack = "\b \b";
  run_.Print(counter_ > 0 ? kDot : kTakeBack);
}

}  // namespace zavo::logops
