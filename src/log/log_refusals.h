// Refusals shared by the operations: each prints its error, with "Nothing done.", before anything
// has been changed, and gives back kFinishRun for the caller to return.
#ifndef ZAVO_LOG_LOG_REFUSALS_H_
#define ZAVO_LOG_LOG_REFUSALS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/line_reader.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// "Error: MESSAGE Nothing done." on a line of its own (after an open progress line), ExitLevel 1;
// control bytes of MESSAGE escaped (text::EscapeControlBytes).
session::Outcome Refuse(session::Run& run, std::string_view message);

// Reports that the log (`shown` in messages, as in the others here) holds text after the Ctrl-Z
// at byte `offset` (0-based).
session::Outcome RefuseTextAfterEndMarkAt(session::Run& run, std::string_view shown,
                                          std::int64_t offset);

// After a reading pass over `source`: when the pass stopped at a Ctrl-Z that has text after it,
// reports it (the lines after the mark would otherwise be dropped); kGoOn otherwise.
session::Outcome RefuseTextAfterEndMark(session::Run& run, dos::LineReader& source,
                                        std::string_view shown);

// Reports that `what` (e.g. "caller log path") is longer than `capacity` characters: a name is
// never cut to fit, which would act on another file.
session::Outcome RefuseLongName(session::Run& run, std::string_view what, std::size_t capacity);

// Reports that another program changed the log during the run.
session::Outcome RefuseChangedLog(session::Run& run, std::string_view shown);

}  // namespace zavo::logops

#endif  // ZAVO_LOG_LOG_REFUSALS_H_
