// The progress indicator's output.
#include "logops/progress.h"

namespace zavo::logops {

void Progress::Start() {
  run_.Print("Working.");
  counter_ = 0;
}

void Progress::Show() { run_.Print(counter_ > 0 ? "." : "\b \b"); }

}  // namespace zavo::logops
