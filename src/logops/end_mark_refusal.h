// The refusal of a log that holds text after an end-of-file mark (Ctrl-Z): cutting the log at
// the mark, or reading only up to it, would drop that text.
#ifndef ZAVO_LOGOPS_END_MARK_REFUSAL_H_
#define ZAVO_LOGOPS_END_MARK_REFUSAL_H_

#include <cstdint>
#include <string_view>

#include "driver/run.h"

namespace zavo::logops {

// Ends an open console line, reports that the log at `log_path` holds text after the Ctrl-Z at
// byte `offset` (0-based), and ends the run through FinishRun with ExitLevel 1.
[[noreturn]] void RefuseTextAfterEndMarkAt(driver::Run& run, std::string_view log_path,
                                           std::int64_t offset);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_END_MARK_REFUSAL_H_
