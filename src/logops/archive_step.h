// RunArchiveCommand: the last step of /MOVE, which runs the finished archiver command through
// the command interpreter and reports the outcome.
#ifndef ZAVO_LOGOPS_ARCHIVE_STEP_H_
#define ZAVO_LOGOPS_ARCHIVE_STEP_H_

#include "driver/run.h"
#include "text/short_string.h"

namespace zavo::logops {

// Runs `move_command`; a failure is reported and sets ExitLevel to 1. Always returns.
void RunArchiveCommand(driver::Run& run, const Text& move_command);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_ARCHIVE_STEP_H_
