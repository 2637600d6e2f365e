// Taking the run's locks, with the wait and its bound.
#include "replace/run_locks.h"

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "log/log_refusals.h"
#include "session/messages.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

using dos::File;
using dos::Status;
using session::Outcome;

// The outcome of one try: the lock taken on *file, held elsewhere, or (for the log) taken on a
// file that no longer carries the log's name, which is tried again at once.
enum class Try { kTaken, kHeld, kStale };

// Takes the lock through `attempt` into *taken, saying `waiting` once before the first wait and
// giving up with `held` after kLockWaitMillis. A file system without locks counts as taken.
Outcome TakeLock(session::Run& run, const std::function<Try(File*)>& attempt,
                 const std::string& waiting, const std::string& held, File* taken) {
  dos::Platform& platform = run.platform();
  std::int64_t waited_since = -1;
  for (;;) {
    File file;
    const Try outcome = attempt(&file);
    if (outcome == Try::kTaken) {
      *taken = std::move(file);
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

// TryLock on an open file; true when taken (or when the file system keeps no locks). A lock
// held elsewhere closes the file.
bool Taken(session::Run& run, File& file, std::string_view what) {
  bool taken = false;
  const Status s = run.platform().TryLock(file.id(), &taken);
  if (s.host_error() == ENOLCK) return true;
  run.Must(s, dos::IoDirection::kOther, "lock", what);
  if (!taken) file = File();
  return taken;
}

// Opens the directory `name` (`shown` in the fatal line) into *file and tries its lock.
Try TryDirectory(session::Run& run, const std::string& name, std::string_view shown, File* file) {
  run.Must(File::OpenDirectory(run.platform(), name, file), dos::IoDirection::kOther, "open",
           shown);
  return Taken(run, *file, shown) ? Try::kTaken : Try::kHeld;
}

bool IsReservedName(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const Text name = text::UpperText(
      Text(separator == std::string_view::npos ? path : path.substr(separator + 1)));
  return name.View() == session::kRewrittenLogName || name.View() == session::kMovedLinesName;
}

}  // namespace

Outcome LockTemporaryNames(session::Run& run, Workspace& workspace) {
  File directory_lock;
  const Outcome locked = TakeLock(
      run, [&run](File* file) { return TryDirectory(run, ".", "current directory", file); },
      "Waiting for another ZAVO run that uses the temporary files of the current directory...",
      "another ZAVO run still uses the temporary files of the current directory after " +
          std::to_string(kLockWaitMillis / 60000) + " minutes.",
      &directory_lock);
  if (locked == Outcome::kGoOn) workspace.HoldTemporaryNames(std::move(directory_lock));
  return locked;
}

Outcome LockStagingDirectory(session::Run& run, std::string_view directory, File* lock) {
  const std::string name = directory.empty() ? std::string(".") : std::string(directory);
  return TakeLock(
      run, [&run, &name](File* file) { return TryDirectory(run, name, name, file); },
      "Waiting for another ZAVO run that stages a file in directory \"" + name + "\"...",
      "another ZAVO run still stages a file in directory \"" + name + "\" after " +
          std::to_string(kLockWaitMillis / 60000) + " minutes.",
      lock);
}

Outcome RefuseReservedName(session::Run& run, std::string_view what, std::string_view shown,
                           std::string_view file) {
  std::string target;
  const bool reserved = IsReservedName(file) ||
                        (run.platform().ResolveLinks(file, &target).ok() && IsReservedName(target));
  if (!reserved) return Outcome::kGoOn;
  return Refuse(run, std::string(what) + " \"" + std::string(shown) +
                         "\" has the name of a temporary file (" +
                         std::string(session::kRewrittenLogName) + " or " +
                         std::string(session::kMovedLinesName) + ").");
}

Outcome LockLog(session::Run& run, Workspace& workspace, const Text& file_name,
                const Text& log_path) {
  const std::string path = log_path.Str();   // for the messages
  const std::string name = file_name.Str();  // for the file system
  File lock;
  const Outcome locked = TakeLock(
      run,
      [&run, &path, &name](File* file) {
        dos::Platform& platform = run.platform();
        run.Must(File::Open(platform, name, dos::OpenMode::kRead, file), dos::IoDirection::kOther,
                 "open", path);
        if (!Taken(run, *file, path)) return Try::kHeld;
        // The lock is on the file that was opened; the name may meanwhile denote a new one
        // that another run put in place (and holds).
        dos::FileInfo locked;
        dos::FileInfo named;
        run.Must(platform.StatHandle(file->id(), &locked), dos::IoDirection::kOther, "stat", path);
        if (platform.StatPath(name, &named).ok() && SameFile(named, locked)) {
          return Try::kTaken;
        }
        *file = File();
        return Try::kStale;
      },
      "Waiting for another ZAVO run on caller log \"" + path + "\"...",
      "another ZAVO run still works on caller log \"" + path + "\" after " +
          std::to_string(kLockWaitMillis / 60000) + " minutes.",
      &lock);
  if (locked == Outcome::kGoOn) workspace.HoldLogLock(std::move(lock));
  return locked;
}

bool MoveLogLock(session::Run& run, Workspace& workspace, dos::FileId file, const Text& path) {
  workspace.LetGoOfLogLock();
  bool taken = false;
  const Status s = run.platform().TryLock(file, &taken);
  if (s.host_error() == ENOLCK) {
    taken = true;
  } else {
    run.Must(s, dos::IoDirection::kOther, "lock", path.View());
  }
  // The handle's owner closes it, and says so to the workspace.
  if (taken) workspace.HoldLogLockOn(file);
  return taken;
}

bool LockWrittenFile(session::Run& run, std::string_view name, File* file) {
  // Open to append: while the file takes the log's name, this handle alone holds it, so that
  // what is carried into it after the rename goes through this handle (see ReplaceLog), each
  // write at the file's end as it is then, after whatever another program wrote meanwhile.
  run.Must(File::Open(run.platform(), name, dos::OpenMode::kAppend, file), dos::IoDirection::kOther,
           "open", name);
  return Taken(run, *file, name);
}

}  // namespace zavo::logops
