// Placeholder until the operation lands.
#include "logops/split_log.h"

namespace zavo::logops {

void SplitLog(driver::Run&) {}

}  // namespace zavo::logops
