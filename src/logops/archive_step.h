// RunArchiveCommand: the last step of /MOVE, which runs the finished archiver command through
// the command interpreter and reports the outcome.
#ifndef ZAVO_LOGOPS_ARCHIVE_STEP_H_
#define ZAVO_LOGOPS_ARCHIVE_STEP_H_

#include "session/outcome.h"
#include "session/run.h"
#include "text/short_string.h"

namespace zavo::logops {

// Runs `move_command` and reports the outcome: kGoOn when the child ran and ended with code 0,
// kFinishRun after the report of any failure.
session::Outcome RunArchiveCommand(session::Run& run, const Text& move_command);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_ARCHIVE_STEP_H_
