// FixLog (/FIX): rewrites the caller log so that every line is exactly 62 characters long.
#ifndef ZAVO_LOGOPS_FIX_LOG_H_
#define ZAVO_LOGOPS_FIX_LOG_H_

#include "driver/run.h"

namespace zavo::logops {

// Copies the log line by line, fitted to 62 characters, into "ZAVOLOG.TMP" and puts that in the
// log's place. Returns to the driver, with ExitLevel 1 after a warning; ends the run itself
// when the files cannot be opened or an I/O operation fails.
void FixLog(driver::Run& run);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_FIX_LOG_H_
