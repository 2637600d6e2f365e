// Taking the run's locks, with the wait and its bound.
#include "replace/run_locks.h"

#include <cerrno>
#include <functional>
#include <string>

#include "log/log_refusals.h"
#include "session/messages.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

using dos::FileId;
using dos::Status;
using session::Outcome;

// The outcome of one try: the lock taken on *file, held elsewhere, or (for the log) taken on a
// file that no longer carries the log's name, which is tried again at once.
enum class Try { kTaken, kHeld, kStale };

// Takes the lock through `attempt` into *taken, saying `waiting` once before the first wait and
// giving up with `held` after kLockWaitMillis. A file system without locks counts as taken.
Outcome TakeLock(session::Run& run, const std::function<Try(FileId*)>& attempt,
                 const std::string& waiting, const std::string& held, FileId* taken) {
  dos::Platform& platform = run.platform();
  std::int64_t waited_since = -1;
  for (;;) {
    FileId file = -1;
    const Try outcome = attempt(&file);
    if (outcome == Try::kTaken) {
      *taken = file;
      return Outcome::kGoOn;
    }
    if (outcome == Try::kStale) continue;
    const std::int64_t now = platform.MonotonicMillis();
    if (waited_since < 0) {
      run.EndOpenLine();  // a wait late in a run comes after its progress dots
      run.PrintLine(waiting);
      run.FlushOutput();
      waited_since = now;
    } else if (now - waited_since >= kLockWaitMillis) {
      return Refuse(run, held);
    }
    platform.Pause(kLockRetryMillis);
  }
}

// TryLock on an open handle; true when taken (or when the file system keeps no locks). The
// handle is held by the run from here on; a held lock closes it.
bool Taken(session::Run& run, FileId file, std::string_view what) {
  run.HoldHandle(file);
  bool taken = false;
  const Status s = run.platform().TryLock(file, &taken);
  if (s.host_error() == ENOLCK) return true;
  run.Must(s, dos::IoDirection::kOther, "lock", what);
  if (!taken) run.CloseHeldHandle(file);
  return taken;
}

// The lock file of `directory` ("" or "." for the current one).
std::string LockFileOf(std::string_view directory) {
  if (directory.empty() || directory == ".") return std::string(session::kDirectoryLockName);
  std::string name(directory);
  if (name.back() != '/' && name.back() != '\\') name += '/';
  return name + std::string(session::kDirectoryLockName);
}

// One try at the lock file `name` in `directory` (as DOS names it, "" for the current one): made
// when missing, only its owner may open it, and the directory's group too where that may write
// there, so that nobody who may not write in the directory can hold it. *file is -1 where the
// run may not make files in the directory: such a run makes no temporary file there either, nor
// removes one, and needs no guard.
Try TryLockFile(session::Run& run, const std::string& name, std::string_view directory,
                FileId* file) {
  dos::Platform& platform = run.platform();
  Status s = platform.Open(name, dos::OpenMode::kCreateNew, file);
  const bool made = s.ok();
  const int e = s.host_error();
  if (e == EACCES || e == EPERM || e == EROFS) {
    *file = -1;
    return Try::kTaken;
  }
  if (e == EEXIST) {
    s = platform.Open(name, dos::OpenMode::kReadWrite, file);
    if (s.host_error() == ENOENT) return Try::kStale;  // its holder has just removed it
  }
  run.Must(s, dos::IoDirection::kOther, "open", name);
  if (!Taken(run, *file, name)) return Try::kHeld;
  dos::FileInfo locked;
  dos::FileInfo named;
  run.Must(platform.StatHandle(*file, &locked), dos::IoDirection::kOther, "stat", name);
  if (!platform.StatPath(name, &named).ok() || !SameFile(named, locked)) {
    run.CloseHeldHandle(*file);
    return Try::kStale;
  }
  dos::FileInfo holder;
  const std::string shown = directory.empty() ? std::string(".") : std::string(directory);
  if (made && platform.StatPath(shown, &holder).ok() && (holder.permissions & 0020) != 0) {
    locked.permissions = 0660;
    locked.group = holder.group;
    dos::AccessKept kept;
    (void)platform.ApplyAccess(*file, locked, &kept);
  }
  return Try::kTaken;
}

// One try at the guard of `directory`: where files have owners its lock file, elsewhere the
// directory itself.
Try TryDirectoryGuard(session::Run& run, std::string_view directory, FileId* file) {
  dos::Platform& platform = run.platform();
  if (platform.CurrentUser().has_owners) {
    return TryLockFile(run, LockFileOf(directory), directory, file);
  }
  const std::string shown = directory.empty() ? std::string(".") : std::string(directory);
  run.Must(platform.OpenDirectory(shown, file), dos::IoDirection::kOther, "open", shown);
  return Taken(run, *file, shown) ? Try::kTaken : Try::kHeld;
}

// Where files have owners, takes the lock file of the log `name` (after links) beside it,
// waiting as TakeLock does; *lock_file is its name once held, left empty where the log's
// directory takes no files or the log leads nowhere (the log's file itself is locked then).
Outcome LockLogFile(session::Run& run, const std::string& name, const std::string& waiting,
                    const std::string& held, std::string* lock_file) {
  dos::Platform& platform = run.platform();
  std::string target;
  if (!platform.CurrentUser().has_owners || !platform.ResolveLinks(name, &target).ok()) {
    return Outcome::kGoOn;
  }
  const std::string directory(text::DirectoryPart(target));
  const std::string lock =
      directory + std::string(session::kLogLockPrefix) + std::string(text::FileNamePart(target));
  FileId handle = -1;
  const Outcome locked = TakeLock(
      run, [&](FileId* file) { return TryLockFile(run, lock, directory, file); }, waiting, held,
      &handle);
  if (locked == Outcome::kGoOn && handle >= 0) *lock_file = lock;
  return locked;
}

bool IsReservedName(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const Text name = text::UpperText(
      Text(separator == std::string_view::npos ? path : path.substr(separator + 1)));
  return name.View() == session::kRewrittenLogName || name.View() == session::kMovedLinesName ||
         name.View().starts_with(session::kLockPrefix);
}

}  // namespace

Outcome LockTemporaryNames(session::Run& run, Workspace& workspace) {
  // The handle stays with the run, which closes it as it ends; nothing else needs it.
  FileId directory_lock = -1;
  const Outcome locked = TakeLock(
      run, [&run](FileId* file) { return TryDirectoryGuard(run, "", file); },
      "Waiting for another ZAVO run that uses the temporary files of the current directory...",
      "another ZAVO run still uses the temporary files of the current directory after " +
          std::to_string(kLockWaitMillis / 60000) + " minutes.",
      &directory_lock);
  if (locked == Outcome::kGoOn) workspace.may_remove_temporary_files = true;
  workspace.holds_directory_lock_file =
      directory_lock >= 0 && run.platform().CurrentUser().has_owners;
  return locked;
}

Outcome LockStagingDirectory(session::Run& run, std::string_view directory, FileId* lock) {
  const std::string name = directory.empty() ? std::string(".") : std::string(directory);
  return TakeLock(
      run, [&run, directory](FileId* file) { return TryDirectoryGuard(run, directory, file); },
      "Waiting for another ZAVO run that stages a file in directory \"" + name + "\"...",
      "another ZAVO run still stages a file in directory \"" + name + "\" after " +
          std::to_string(kLockWaitMillis / 60000) + " minutes.",
      lock);
}

void ReleaseStagingDirectory(session::Run& run, std::string_view directory, FileId lock) {
  if (lock < 0) return;  // no guard was needed
  RemoveDirectoryLock(run, directory);
  run.CloseHeldHandle(lock);
}

void RemoveLogLock(session::Run& run, Workspace& workspace) {
  if (workspace.log_lock_file.empty()) return;
  (void)run.platform().Remove(workspace.log_lock_file);
  workspace.log_lock_file.clear();
}

void RemoveDirectoryLock(session::Run& run, std::string_view directory) {
  // Removed while it is held, so that a run that waits on it finds it gone and makes its own.
  // A failure leaves a file that the next run takes as it is.
  if (run.platform().CurrentUser().has_owners) (void)run.platform().Remove(LockFileOf(directory));
}

Outcome RefuseReservedName(session::Run& run, Workspace& workspace, std::string_view what,
                           std::string_view shown, std::string_view file) {
  std::string target;
  const bool reserved = IsReservedName(file) ||
                        (run.platform().ResolveLinks(file, &target).ok() && IsReservedName(target));
  if (!reserved) return Outcome::kGoOn;
  // The clean-up would remove the very file that carries the name.
  workspace.may_remove_temporary_files = false;
  return Refuse(run, std::string(what) + " \"" + std::string(shown) +
                         "\" has the name of a temporary file (" +
                         std::string(session::kRewrittenLogName) + ", " +
                         std::string(session::kMovedLinesName) + " or " +
                         std::string(session::kLockPrefix) + "*).");
}

Outcome LockLog(session::Run& run, Workspace& workspace, const Text& file_name,
                const Text& log_path) {
  const std::string path = log_path.Str();   // for the messages
  const std::string name = file_name.Str();  // for the file system
  const std::string waiting = "Waiting for another ZAVO run on caller log \"" + path + "\"...";
  const std::string held = "another ZAVO run still works on caller log \"" + path + "\" after " +
                           std::to_string(kLockWaitMillis / 60000) + " minutes.";
  if (workspace.log_lock_file.empty()) {
    if (const Outcome locked = LockLogFile(run, name, waiting, held, &workspace.log_lock_file);
        locked != Outcome::kGoOn) {
      return locked;
    }
  }
  return TakeLock(
      run,
      [&run, &path, &name, &workspace](FileId* file) {
        dos::Platform& platform = run.platform();
        run.Must(platform.Open(name, dos::OpenMode::kRead, file), dos::IoDirection::kOther, "open",
                 path);
        if (!workspace.log_lock_file.empty()) {
          run.HoldHandle(*file);  // the lock file keeps other runs off
          return Try::kTaken;
        }
        if (!Taken(run, *file, path)) return Try::kHeld;
        // The lock is on the file that was opened; the name may meanwhile denote a new one
        // that another run put in place (and holds).
        dos::FileInfo locked;
        dos::FileInfo named;
        run.Must(platform.StatHandle(*file, &locked), dos::IoDirection::kOther, "stat", path);
        if (platform.StatPath(name, &named).ok() && SameFile(named, locked)) {
          return Try::kTaken;
        }
        run.CloseHeldHandle(*file);
        return Try::kStale;
      },
      waiting, held, &workspace.log_lock);
}

bool MoveLogLock(session::Run& run, Workspace& workspace, FileId file, const Text& path) {
  if (workspace.log_lock >= 0) run.CloseHeldHandle(workspace.log_lock);
  workspace.log_lock = -1;
  if (!workspace.log_lock_file.empty()) {
    workspace.log_lock = file;  // the lock file still keeps other runs off
    return true;
  }
  bool taken = false;
  const Status s = run.platform().TryLock(file, &taken);
  if (s.host_error() == ENOLCK) {
    taken = true;
  } else {
    run.Must(s, dos::IoDirection::kOther, "lock", path.View());
  }
  // Not a held handle: its owner closes it.
  if (taken) workspace.log_lock = file;
  return taken;
}

bool LockWrittenFile(session::Run& run, std::string_view name, dos::FileId* file) {
  // Open for writing too: while the file takes the log's name, this handle alone holds it, so
  // that what is carried into it after the rename goes through this handle (see ReplaceLog).
  run.Must(run.platform().Open(name, dos::OpenMode::kReadWrite, file), dos::IoDirection::kOther,
           "open", name);
  if (Taken(run, *file, name)) return true;
  *file = -1;
  return false;
}

}  // namespace zavo::logops
