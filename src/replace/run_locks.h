// The locks that keep ZAVO runs apart where they would share a file, and the names no user
// file may carry.
//
// A run holds two locks for its whole length, each a lock file (see lock_file.h), so that only
// those who may write where the run writes can hold one: ZAVOLCK in the current directory,
// which guards the temporary files there, and ZAVOLCK.<NAME> beside the caller log's file
// (after links), NAME its name in capitals (DOS names ignore letter case). The log's lock
// follows its name, so it stays where it is when the log is replaced. A run that finds a lock
// taken says once what it waits for, tries again every tenth of a second, and gives up after
// kLockWaitMillis with an error, exit code 1 and nothing done. A run that may not create files
// where a lock file belongs goes on without that lock: it cannot replace anything there either.
#ifndef ZAVO_REPLACE_RUN_LOCKS_H_
#define ZAVO_REPLACE_RUN_LOCKS_H_

#include <cstdint>
#include <string_view>

#include "replace/lock_file.h"
#include "replace/workspace.h"
#include "session/outcome.h"
#include "session/run.h"
#include "text/short_string.h"

namespace zavo::logops {

inline constexpr std::int64_t kLockWaitMillis = 10 * 60 * 1000;  // ten minutes
inline constexpr std::int64_t kLockRetryMillis = 100;
inline constexpr std::string_view kLockFileName = "ZAVOLCK";

// Takes the lock of the current directory, waiting as described above; the workspace holds it,
// and the run may remove the temporary files at its end from then on. kFinishRun after the error
// when the wait ran out or the lock file is refused.
session::Outcome LockTemporaryNames(session::Run& run, Workspace& workspace);

// Takes the lock of `directory` (a directory part as DOS names it, "" for the current one),
// where the run is about to stage a file beside a log on another file system than the current
// directory, waiting as described above, into *lock (the caller releases it). kFinishRun after
// the error when the wait ran out or the lock file is refused.
session::Outcome LockStagingDirectory(session::Run& run, std::string_view directory,
                                      LockFile* lock);

// Refuses, before anything changes, a file of the user (`what`: "caller log" or "move command
// file"; `shown` in the message, `file` for the file system) whose name or whose target's name
// is, in any letter case, one of the temporary files' names or a lock file's (ZAVOLCK,
// ZAVOLCK.*): the run would remove or overwrite it (the caller gives up the temporary files
// then: see Workspace). kGoOn for any other name.
session::Outcome RefuseReservedName(session::Run& run, std::string_view what,
                                    std::string_view shown, std::string_view file);

// Takes the lock of the caller log (`file` as typed, `shown` for messages), waiting as described
// above, and opens the log's file: the workspace holds both. kFinishRun after the error when
// the wait ran out or the lock file is refused.
session::Outcome LockLog(session::Run& run, Workspace& workspace, const Text& file,
                         const Text& shown);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_RUN_LOCKS_H_
