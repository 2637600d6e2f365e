// FixLog (/FIX): rewrites the caller log so that every line is exactly 62 characters long.
#ifndef ZAVO_OPS_FIX_LOG_H_
#define ZAVO_OPS_FIX_LOG_H_

#include "log/check_log.h"
#include "replace/workspace.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// Copies the log line by line, fitted to 62 characters, into "ZAVOLOG.TMP" and puts that in the
// log's place. kGoOn when done, and also after the warning that the log could not be replaced
// (ExitLevel 1 then); kFinishRun when the files cannot be opened or the log refuses the rewrite.
session::Outcome FixLog(session::Run& run, Workspace& workspace, const LogFacts& log);

}  // namespace zavo::logops

#endif  // ZAVO_OPS_FIX_LOG_H_
