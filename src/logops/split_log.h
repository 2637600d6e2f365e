// SplitLog (/SPLIT): copies the caller log into two files cut at a separator after its middle.
#ifndef ZAVO_LOGOPS_SPLIT_LOG_H_
#define ZAVO_LOGOPS_SPLIT_LOG_H_

#include "driver/run.h"

namespace zavo::logops {

// Prints the title and copies the log into its name with the extensions "1" and "2": the
// second file starts at the first line after the middle (by the latest pre-flight check's line
// count) that holds 62 asterisks in a row. The log is only read. Ends the run when a split file
// would be the log itself, when a file cannot be opened or created, and when the log holds text
// after a Ctrl-Z (the split files are removed then).
void SplitLog(driver::Run& run);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_SPLIT_LOG_H_
