// CheckLog: the pre-flight check of the caller log that runs before every operation.
#ifndef ZAVO_DRIVER_CHECK_LOG_H_
#define ZAVO_DRIVER_CHECK_LOG_H_

#include "driver/run.h"

namespace zavo::driver {

// Measures the log and the free space of the current directory into the Run
// (log_size_bytes, log_line_count, free_space_bytes, out_of_sync). Returns only when the log
// passed every test; otherwise prints one line and ends the run through FinishRun. A log
// whose size is not a whole number of 64-byte lines gets a warning and out_of_sync set.
void CheckLog(Run& run);

}  // namespace zavo::driver

#endif  // ZAVO_DRIVER_CHECK_LOG_H_
