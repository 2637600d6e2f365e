// The locks that keep ZAVO runs apart where they would share a file, and the names no user
// file may carry.
//
// A run holds two kernel locks for its whole length, each on a handle that the end of the
// process releases however it ends: one that guards the temporary files of the current
// directory, and one on the caller log's file (after links; by the file itself, so that
// letter case and links cannot hide a second run on the same log). Where files have owners, a
// directory's guard is the lock of its file ZAVOLCK.TMP, which the run makes when it is missing
// and removes at its end, and which only the run's user (and the directory's group where that
// may write there) may open: nobody who may not write in the directory can keep a run waiting,
// as anyone who may read a directory could lock the directory itself. The log's lock is so
// too, by its file ZAVOLCK.LOG.NAME beside it (NAME: the log's file name after links), where the
// run may make files in the log's directory. Elsewhere (Windows), and for a log in a directory
// the run may not write in, the directory and the log's file themselves are locked. A run that
// finds a lock taken says once what it waits for, tries again every tenth of a second, and gives up
// after kLockWaitMillis with an error, exit code 1 and nothing done. When the log is replaced, its
// lock moves to the new file before the rename (see file_placement.h), so a run that waited
// on the old file finds the new one taken.
#ifndef ZAVO_REPLACE_RUN_LOCKS_H_
#define ZAVO_REPLACE_RUN_LOCKS_H_

#include <cstdint>
#include <string_view>

#include "dos/platform.h"
#include "replace/workspace.h"
#include "session/outcome.h"
#include "session/run.h"
#include "text/short_string.h"

namespace zavo::logops {

inline constexpr std::int64_t kLockWaitMillis = 10 * 60 * 1000;  // ten minutes
inline constexpr std::int64_t kLockRetryMillis = 100;
// How long the new log holds off other programs' opens while what reached the old log is
// carried into it.
inline constexpr std::int64_t kHoldOpensMillis = 2000;

// Takes the lock of the current directory, waiting as described above. The run may remove the
// temporary files at its end from then on. kFinishRun after the error when the wait ran out.
session::Outcome LockTemporaryNames(session::Run& run, Workspace& workspace);

// Takes the lock of `directory` (a directory part as DOS names it, "" for the current one),
// where the run is about to stage a file beside a log on another file system than the current
// directory, waiting as described above; *lock is held by the run until it lets go of it
// (ReleaseStagingDirectory), and is -1 where the run may not make files there and so needs no
// guard. kFinishRun after the error when the wait ran out.
session::Outcome LockStagingDirectory(session::Run& run, std::string_view directory,
                                      dos::FileId* lock);

// Removes the log's lock file that the run holds, before the run lets go of it at its end.
void RemoveLogLock(session::Run& run, Workspace& workspace);

// Lets go of the guard `lock` of `directory` that LockStagingDirectory took.
void ReleaseStagingDirectory(session::Run& run, std::string_view directory, dos::FileId lock);

// Removes the lock file of `directory` ("" for the current one) that the run holds, before the
// run lets go of it (at its end for the current directory's).
void RemoveDirectoryLock(session::Run& run, std::string_view directory);

// Refuses, before anything changes, a file of the user (`what`: "caller log" or "move command
// file"; `shown` in the message, `file` for the file system) whose name or whose target's name
// is, in any letter case, one of the temporary files' names: the run would remove or overwrite
// it. kGoOn for any other name.
session::Outcome RefuseReservedName(session::Run& run, Workspace& workspace, std::string_view what,
                                    std::string_view shown, std::string_view file);

// Takes the lock of the caller log's file (`file` as typed, `path` for messages), waiting as
// described above; kFinishRun after the error when the wait ran out.
session::Outcome LockLog(session::Run& run, Workspace& workspace, const Text& file,
                         const Text& path);

// Moves the run's lock of the caller log (`path` for messages) onto `file`, a handle of the
// log's file that the run has just opened and keeps until its end, and closes the old lock
// handle: `file` is then the run's only handle on the log, as a hold on other opens needs (see
// Platform::HoldOpens). False when another ZAVO run took the lock in the instant between: this
// run holds no lock then, and takes it anew with LockLog.
bool MoveLogLock(session::Run& run, Workspace& workspace, dos::FileId file, const Text& path);

// Opens `name` (a file the run has just written) and takes its lock, for the rename that puts
// it in place of the log. False when the lock is held elsewhere; a failure of the open or the
// lock ends the run with the fatal line. *file is the handle, held by the run (-1 on false).
bool LockWrittenFile(session::Run& run, std::string_view name, dos::FileId* file);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_RUN_LOCKS_H_
