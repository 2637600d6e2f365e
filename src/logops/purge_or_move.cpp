// Placeholder until the operation lands.
#include "logops/purge_or_move.h"

namespace zavo::logops {

void PurgeOrMoveEntries(driver::Run&) {}

}  // namespace zavo::logops
