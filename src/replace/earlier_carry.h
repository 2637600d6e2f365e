// The carry of an earlier run on the log that ended before it was done (see carry_record.h).
#ifndef ZAVO_REPLACE_EARLIER_CARRY_H_
#define ZAVO_REPLACE_EARLIER_CARRY_H_

#include <string_view>

#include "session/run.h"

namespace zavo::logops {

// Finishes what an earlier run on the log `file` (`shown` in the messages) left: a second name
// of the log's file itself (that run ended before its rename) is removed; the rest of any other
// is carried onto the log, with one line saying so, and the file removed, unless a program
// still writes it (then it is kept for the next run, and the line says so too).
void FinishEarlierCarry(session::Run& run, std::string_view file, std::string_view shown);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_EARLIER_CARRY_H_
