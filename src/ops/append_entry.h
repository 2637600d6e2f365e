// AppendEntry (/APPEND): adds one line of the operator's text to the end of the caller log.
#ifndef ZAVO_OPS_APPEND_ENTRY_H_
#define ZAVO_OPS_APPEND_ENTRY_H_

#include <span>
#include <string>

#include "log/check_log.h"
#include "replace/workspace.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// Prints the title, builds the entry from `words`, the parameters after the switch (message
// words, /MARKER, /NOINFO), and appends it, with a separator line for /MARKER, flushed to disk.
// kFinishRun after the error when there is no message, when the log cannot be opened for append
// or when it holds text after a Ctrl-Z near its end.
// The handle the run appends through is its only one on the log (see Workspace::log_handle).
session::Outcome AppendEntry(session::Run& run, Workspace& workspace, const LogFacts& log,
                             std::span<const std::string> words);

}  // namespace zavo::logops

#endif  // ZAVO_OPS_APPEND_ENTRY_H_
