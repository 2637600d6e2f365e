// The carry of an earlier run on the log that ended before it was done (see carry_record.h).
#ifndef ZAVO_REPLACE_EARLIER_CARRY_H_
#define ZAVO_REPLACE_EARLIER_CARRY_H_

#include "replace/workspace.h"
#include "session/run.h"
#include "text/short_string.h"

namespace zavo::logops {

// Finishes what an earlier run on the log `file` (`shown` in the messages) left: a second name
// of the log's file itself (that run ended before its rename) is removed; the rest of any other
// is carried onto the log, with one line saying so, and the file removed, unless a program
// still writes it (then it is kept for the next run, and the line says so too). The carry keeps
// the first carry's rules: through the run's only handle on the log, which then appends and
// holds off other opens where it can, after a wait while the log ends inside another program's
// record, whole records in one write each. Nothing is carried where the run holds no lock of
// the log (see Workspace::log_lock_missing).
void FinishEarlierCarry(session::Run& run, Workspace& workspace, const Text& file,
                        const Text& shown);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_EARLIER_CARRY_H_
