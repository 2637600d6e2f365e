// The carry-over: what another program appended to the replaced log reaches the new log.
#ifndef ZAVO_REPLACE_CARRY_OVER_H_
#define ZAVO_REPLACE_CARRY_OVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/platform.h"
#include "replace/record_name.h"
#include "session/run.h"

namespace zavo::logops {

// Appends to the log (its file `log_file`, which the fatal lines name) what another program
// appended to the old log, open on `old_log`, from byte *carried on: whole records, each stretch of
// them in one write, so that no record is split; unless `last`, an unterminated record at the end
// (one still being written) is left for a later round. The writes go through `out`, a handle of the
// log's file that appends (each write lands at the file's end as it is then, so no carried record
// is ever written over another program's bytes): the run's own handle on the log, never one opened
// by the log's name, which another program may have given to another file meanwhile. With `held`,
// `out` holds off every other open (see Platform::HoldOpens) already; otherwise each write holds
// them off for its instant where it can, and waits while the log ends inside another program's
// record (see HoldOpensOnceFree). Flushes the log after each write and moves *carried on; *kept,
// the old log's second name (see carry_record.h; none when null or empty), records each write
// before it is made and after it is flushed. A write that fails part way is taken back where nobody
// else can have written since (see TakeBackPartialWrite). Failures end the run with the fatal line.
void CarryOverAppended(session::Run& run, dos::FileId old_log, std::int64_t* carried,
                       std::string_view log_file, bool last, dos::FileId out, bool held,
                       RecordName* kept);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_CARRY_OVER_H_
