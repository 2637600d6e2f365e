// Taking the run's locks, with the wait and its bound.
#include "replace/run_locks.h"

#include <string>
#include <utility>

#include "log/log_refusals.h"
#include "session/messages.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

using session::Outcome;

// Takes `lock`, saying `waiting` once before the first wait and giving up with `held` after
// kLockWaitMillis. No lock to take (see LockTry::kNone) counts as taken.
Outcome TakeLock(session::Run& run, LockFile& lock, const std::string& waiting,
                 const std::string& held) {
  dos::Platform& platform = run.platform();
  std::int64_t waited_since = -1;
  for (;;) {
    switch (lock.Try(run)) {
      case LockTry::kTaken:
      case LockTry::kNone:
        return Outcome::kGoOn;
      case LockTry::kRefused:
        return Outcome::kFinishRun;
      case LockTry::kStale:
        continue;
      case LockTry::kHeld:
        break;
    }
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

// `name` in capitals (ASCII letters only: the names DOS gives).
std::string Capitals(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string LastName(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return Capitals(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

bool IsTemporaryName(std::string_view path) {
  const std::string name = LastName(path);
  return name == session::kRewrittenLogName || name == session::kMovedLinesName;
}

bool IsLockName(std::string_view path) {
  const std::string name = LastName(path);
  return name == kLockFileName ||
         (name.size() > kLockFileName.size() && name.starts_with(kLockFileName) &&
          name[kLockFileName.size()] == '.');
}

// Whether `file`, or the file its links lead to, carries a name that `reserved` knows.
template <typename Reserved>
bool CarriesName(dos::Platform& platform, std::string_view file, Reserved reserved) {
  std::string target;
  return reserved(file) || (platform.ResolveLinks(file, &target).ok() && reserved(target));
}

std::string Minutes() { return std::to_string(kLockWaitMillis / 60000) + " minutes."; }

}  // namespace

Outcome LockTemporaryNames(session::Run& run, Workspace& workspace) {
  LockFile lock(run, "", kLockFileName, "current directory");
  const Outcome locked = TakeLock(
      run, lock,
      "Waiting for another ZAVO run that uses the temporary files of the current directory...",
      "another ZAVO run still uses the temporary files of the current directory after " +
          Minutes());
  if (locked == Outcome::kGoOn) workspace.HoldTemporaryNames(std::move(lock));
  return locked;
}

Outcome LockStagingDirectory(session::Run& run, std::string_view directory, LockFile* lock) {
  const std::string name = directory.empty() ? std::string(".") : std::string(directory);
  *lock = LockFile(run, directory, kLockFileName, name);
  return TakeLock(
      run, *lock,
      "Waiting for another ZAVO run that stages a file in directory \"" + name + "\"...",
      "another ZAVO run still stages a file in directory \"" + name + "\" after " + Minutes());
}

Outcome RefuseReservedName(session::Run& run, std::string_view what, std::string_view shown,
                           std::string_view file) {
  const std::string named = std::string(what) + " \"" + std::string(shown) + "\" has the name of ";
  if (CarriesName(run.platform(), file, IsTemporaryName)) {
    return Refuse(run, named + "a temporary file (" + std::string(session::kRewrittenLogName) +
                           " or " + std::string(session::kMovedLinesName) + ").");
  }
  if (CarriesName(run.platform(), file, IsLockName)) {
    return Refuse(run, named + "a lock file (" + std::string(kLockFileName) + " or " +
                           std::string(kLockFileName) + ".*).");
  }
  return Outcome::kGoOn;
}

Outcome LockLog(session::Run& run, Workspace& workspace, const Text& file, const Text& shown) {
  dos::Platform& platform = run.platform();
  const std::string shown_text = shown.Str();  // for the messages
  const std::string file_text = file.Str();    // for the file system
  // The lock stands beside the log's file itself, so that links cannot hide a second run.
  std::string resolved_file;
  run.Must(platform.ResolveLinks(file_text, &resolved_file), dos::IoDirection::kOther, "open",
           shown_text);
  const std::string_view directory = text::DirectoryPart(resolved_file);
  LockFile lock(run, directory, std::string(kLockFileName) + "." + LastName(resolved_file),
                directory.empty() ? std::string_view(".") : directory);
  const Outcome locked = TakeLock(
      run, lock, "Waiting for another ZAVO run on caller log \"" + shown_text + "\"...",
      "another ZAVO run still works on caller log \"" + shown_text + "\" after " + Minutes());
  if (locked != Outcome::kGoOn) return locked;
  workspace.HoldLogLock(std::move(lock));
  // The log's file itself, in the directory just opened, never through a link put there since.
  dos::File log;
  run.Must(dos::File::OpenAt(platform, workspace.log_directory(), resolved_file,
                             dos::OpenMode::kReadNoFollow, &log),
           dos::IoDirection::kOther, "open", shown_text);
  (void)workspace.SwapLogHandle(std::move(log));
  return Outcome::kGoOn;
}

}  // namespace zavo::logops
