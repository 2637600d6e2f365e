// Workspace: what one run holds of the files it works on, beside the services of session::Run.
// Its state is its own and changes only through the operations below: the locks the run takes
// (see run_locks.h) and the run's handle on the log, the temporary files the run may remove and
// gives up, what the log lost of its owner, and the end of the run that cleans up after it and
// notes that loss.
#ifndef ZAVO_REPLACE_WORKSPACE_H_
#define ZAVO_REPLACE_WORKSPACE_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "dos/file.h"
#include "dos/platform.h"
#include "replace/lock_file.h"
#include "session/run.h"

namespace zavo::logops {

class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The current directory's lock, held from now on: the temporary files there are the run's own
  // to remove at its end, unless it gives them up, or unless the run may not create files
  // there (there is no lock then, and nothing of the run's own to remove).
  void HoldTemporaryNames(LockFile directory_lock);
  // The temporary files are not the run's to remove after all: a file of the user carries one
  // of their names, or another program replaced one of them.
  void GiveUpTemporaryFiles() { may_remove_temporary_files_ = false; }

  // The caller log's lock (none where the run may not create files beside the log), held from
  // now on.
  void HoldLogLock(LockFile lock) { log_lock_ = std::move(lock); }
  // Why the run holds no lock of the log (the system's error): it may not create files in the
  // log's directory, so it may append to the log but not replace it. 0 when it holds the lock
  // (or, in a dry run, when no lock file is there to try).
  int log_lock_missing() const { return log_lock_.missing_error(); }
  // The handle of the directory that holds the log's file (after links), opened once as the
  // run took the log's lock and held until the end of the run: the lock file, the run's records
  // beside the log and the log's own name there are reached through it alone.
  dos::FileId log_directory() const { return log_lock_.directory(); }
  // The run's handle on the log's file, when it holds one: the one handle through which the run
  // looks for the log's writers, holds off other opens and carries.
  std::optional<dos::FileId> log_handle() const;
  // The run's handle on the log is now `log`, a handle of the log's file (a new one, when the
  // log was replaced, or one that appends); gives back the handle held before.
  dos::File SwapLogHandle(dos::File log);

  // What the temporary file that may replace the log kept of the log's owner and group.
  void NoteReplacementAccess(const dos::AccessKept& kept) { replacement_access_kept_ = kept; }
  // The replacement is complete: what it could not keep of the owner, the end of the run notes.
  void NoteLogReplaced();

  // How much of the caller log the run's last rewrite of it wrote itself, what the rewrite read
  // or made of it: what the log holds beyond that, other programs wrote. None before a rewrite.
  void NoteRewrittenBytes(std::int64_t bytes) { rewritten_bytes_ = bytes; }
  std::optional<std::int64_t> rewritten_bytes() const { return rewritten_bytes_; }

  // The run was started by the superuser (and may act for another user since): the command
  // interpreter, too, must be one that no other user could change.
  void NoteSuperuserRun() { superuser_run_ = true; }
  bool superuser_run() const { return superuser_run_; }

  // The end of a run that finishes: the temporary files removed where they are the run's own
  // (a failure ends the run with the fatal line).
  void RemoveTemporaryFiles(session::Run& run) const;
  // Every end of the run: once the log (`shown` in messages) was replaced by a file that could
  // not keep its owner or group, a line says so.
  void NoteOwnerChange(session::Run& run, std::string_view shown) const;
  // The run ends: its lock files go, the current directory's first, and then its log handle.
  void ReleaseLocks();

 private:
  LockFile log_lock_;
  dos::File log_;
  LockFile directory_lock_;
  bool may_remove_temporary_files_ = false;
  dos::AccessKept replacement_access_kept_;
  dos::AccessKept log_access_kept_;
  bool superuser_run_ = false;
  std::optional<std::int64_t> rewritten_bytes_;
};

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_WORKSPACE_H_
