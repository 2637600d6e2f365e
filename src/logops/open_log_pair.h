// OpenLogPair: the caller log opened for reading together with a new output file.
#ifndef ZAVO_LOGOPS_OPEN_LOG_PAIR_H_
#define ZAVO_LOGOPS_OPEN_LOG_PAIR_H_

#include <string_view>

#include "dos/platform.h"
#include "dos/text_channel.h"
#include "logops/check_log.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// Opens the caller log (by the name as typed) into `source` and creates `file_name` (whatever
// held that name is replaced by a new, empty file) into `target`. On failure prints the error and
// gives back kFinishRun. *log_at_start receives what the log looked like when it was opened, so
// that a rewrite can tell whether another program changed it meanwhile.
session::Outcome OpenLogPair(session::Run& run, const LogFacts& log, std::string_view file_name,
                             dos::TextChannel& source, dos::TextChannel& target,
                             dos::FileInfo* log_at_start);

// The error line for the output file `name` that could not be created (`status`), `shown` as
// the messages name it, and the note with its directory and the system's reason; gives back
// kFinishRun.
session::Outcome FailCreatingOutputFile(session::Run& run, std::string_view shown,
                                        std::string_view name, dos::Status status);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_OPEN_LOG_PAIR_H_
