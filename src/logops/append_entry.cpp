// Placeholder until the operation lands.
#include "logops/append_entry.h"

namespace zavo::logops {

void AppendEntry(driver::Run&) {}

}  // namespace zavo::logops
