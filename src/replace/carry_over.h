// The carry-over: what another program appended to the replaced log reaches the new log.
#ifndef ZAVO_REPLACE_CARRY_OVER_H_
#define ZAVO_REPLACE_CARRY_OVER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/platform.h"
#include "session/run.h"

namespace zavo::logops {

// Appends to the log at `log_path` what another program appended to the old log, open on
// `old_log`, from byte *carried on: whole records, each stretch of them in one write, so that no
// record is split; unless `last`, an unterminated record at the end (one still being written)
// is left for a later round. Through `held`, a handle of the log's file that holds off every
// other open (see Platform::HoldOpens), written at its end; without it, through a handle of its
// own that appends. Flushes the log after each write and moves *carried on; *kept, the old log's
// second name (see carry_record.h; none when null or empty), records each write before it is
// made and after it is flushed. Failures end the run with the fatal line.
void CarryOverAppended(session::Run& run, dos::FileId old_log, std::int64_t* carried,
                       std::string_view log_path, bool last, std::optional<dos::FileId> held,
                       std::string* kept);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_CARRY_OVER_H_
