// Refusals shared by the operations that read the whole log: they end the run through FinishRun
// with "Nothing done." before anything has been changed.
#ifndef ZAVO_LOGOPS_LOG_REFUSALS_H_
#define ZAVO_LOGOPS_LOG_REFUSALS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/text_channel.h"
#include "driver/run.h"

namespace zavo::logops {

// Reports that the log holds text after the Ctrl-Z at byte `offset` (0-based), and ends the run.
[[noreturn]] void RefuseTextAfterEndMarkAt(driver::Run& run, std::string_view log_path,
                                           std::int64_t offset);

// After a reading pass over `source`: when the pass stopped at a Ctrl-Z that has text after it,
// reports it and ends the run (the lines after the mark would otherwise be dropped).
void RefuseTextAfterEndMark(driver::Run& run, dos::TextChannel& source, std::string_view log_path);

// Reports that `what` (e.g. "caller log path") is longer than `capacity` characters, and ends
// the run: a name is never cut to fit, which would act on another file.
[[noreturn]] void RefuseLongName(driver::Run& run, std::string_view what, std::size_t capacity);

// Reports that another program changed the log during the run, and ends the run.
[[noreturn]] void RefuseChangedLog(driver::Run& run, std::string_view log_path);

// Reports that the temporary file `name` is no longer the file the run wrote (another program
// replaced it), and ends the run without removing it.
[[noreturn]] void RefuseForeignTemporaryFile(driver::Run& run, std::string_view name);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_LOG_REFUSALS_H_
