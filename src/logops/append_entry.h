// AppendEntry (/APPEND): adds one line of the operator's text to the end of the caller log.
#ifndef ZAVO_LOGOPS_APPEND_ENTRY_H_
#define ZAVO_LOGOPS_APPEND_ENTRY_H_

#include "driver/run.h"

namespace zavo::logops {

// Prints the title, builds the entry from parameters 3 and later (message words, /MARKER,
// /NOINFO) and appends it, with a separator line for /MARKER, flushed to disk. Returns with
// ExitLevel 1 when there is no message; ends the run when the log cannot be opened for append
// or holds text after a Ctrl-Z near its end.
void AppendEntry(driver::Run& run);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_APPEND_ENTRY_H_
