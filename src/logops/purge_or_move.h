// PurgeOrMoveEntries (/PURGE and /MOVE): removes the old part of the caller log, and for /MOVE
// writes it into a dated library log and runs the archiver command.
#ifndef ZAVO_LOGOPS_PURGE_OR_MOVE_H_
#define ZAVO_LOGOPS_PURGE_OR_MOVE_H_

#include "driver/run.h"

namespace zavo::logops {

void PurgeOrMoveEntries(driver::Run& run);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_PURGE_OR_MOVE_H_
