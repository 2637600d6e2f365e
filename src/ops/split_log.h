// SplitLog (/SPLIT): copies the caller log into two files cut at a separator after its middle.
#ifndef ZAVO_OPS_SPLIT_LOG_H_
#define ZAVO_OPS_SPLIT_LOG_H_

#include "log/check_log.h"
#include "replace/workspace.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// Prints the title and copies the log into its name with the extensions "1" and "2": the
// second file starts at the first line after the middle (by the latest pre-flight check's line
// count) that holds 62 asterisks in a row. The log is only read. kFinishRun after the error when a
// split file would be the log itself, when a file cannot be opened or created, and when the log
// holds text after a Ctrl-Z (found before the split files are created, so older ones stay).
// An unterminated last record that a writer may still be writing is left out (see
// ReadOnOverCompleteRecord), so that the two files are the start of the log.
session::Outcome SplitLog(session::Run& run, const Workspace& workspace, const LogFacts& log);

}  // namespace zavo::logops

#endif  // ZAVO_OPS_SPLIT_LOG_H_
