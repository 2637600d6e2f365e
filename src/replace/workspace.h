// Workspace: what one run holds of the files it works on, beside the services of session::Run.
// Its state is its own and changes only through the operations below: the locks the run takes
// (see run_locks.h) and the moves of the log's lock, the temporary files the run may remove and
// gives up, what the log lost of its owner, and the end of the run that cleans up after it and
// notes that loss.
#ifndef ZAVO_REPLACE_WORKSPACE_H_
#define ZAVO_REPLACE_WORKSPACE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "dos/file.h"
#include "dos/platform.h"
#include "session/run.h"

namespace zavo::logops {

class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The current directory's lock, held from now on: the temporary files there are the run's own
  // to remove at its end, unless it gives them up.
  void HoldTemporaryNames(dos::File directory_lock);
  // The temporary files are not the run's to remove after all: a file of the user carries one
  // of their names, or another program replaced one of them.
  void GiveUpTemporaryFiles() { may_remove_temporary_files_ = false; }

  // The caller log's lock, held from now on (a lock held before goes).
  void HoldLogLock(dos::File lock);
  // Closes the lock of the log, which the run then no longer holds.
  void LetGoOfLogLock() { log_lock_ = dos::File(); }
  // The lock is now on `append_handle`, a handle of the log that its owner (the append's writer)
  // closes; AppendHandleClosed says when it did.
  void HoldLogLockOn(dos::FileId append_handle);
  void AppendHandleClosed() { append_handle_.reset(); }
  // The handle of the log's lock, when the run holds one.
  std::optional<dos::FileId> log_lock() const;

  // What the temporary file that may replace the log kept of the log's owner and group.
  void NoteReplacementAccess(const dos::AccessKept& kept) { replacement_access_kept_ = kept; }
  // The log was replaced by the file open on `new_log`: the log's lock is now on it. Gives back
  // the replaced log's handle (closed when none was held), from which the run still carries.
  dos::File MoveLogLockToNewLog(dos::File new_log);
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
  // Every end of the run: once the log (`log_path` in messages) was replaced by a file that could
  // not keep its owner or group, a line says so.
  void NoteOwnerChange(session::Run& run, std::string_view log_path) const;
  // The process ends: its locks go, the current directory's first, as they would with the process.
  void ReleaseLocks();

 private:
  dos::File log_lock_;
  std::optional<dos::FileId> append_handle_;  // where the log's lock is while the append runs
  dos::File directory_lock_;
  bool may_remove_temporary_files_ = false;
  dos::AccessKept replacement_access_kept_;
  dos::AccessKept log_access_kept_;
  bool superuser_run_ = false;
  std::optional<std::int64_t> rewritten_bytes_;
};

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_WORKSPACE_H_
