// Taking and letting go of a lock file.
#include "replace/lock_file.h"

#include <cerrno>
#include <string>
#include <utility>

#include "log/log_refusals.h"

namespace zavo::logops {
namespace {

// How often, and how far apart, a create refused in a directory the run may write is tried
// again: Windows refuses it while a file of that name is being removed (another run letting go
// of its lock) and still open.
constexpr int kDeniedTries = 10;
constexpr std::int64_t kDeniedPauseMillis = 10;

// Why the file `info` describes is no lock file that a run made; empty when it may be one.
std::string NotALockFile(const dos::FileInfo& info, const dos::ProcessUser& user) {
  if (info.kind == dos::FileKind::kLink) return "it is a symbolic link";
  if (info.kind != dos::FileKind::kRegular) return "it is not a regular file";
  if (info.link_count != 1) {
    return "it has " + std::to_string(info.link_count) + " names (hard links)";
  }
  if (user.has_owners && info.owner != user.user) return "it belongs to another user";
  return {};
}

// Whether a failed create (`error`) in `directory` comes of the rights the run has there: the
// run may not create files in it at all.
bool LacksRights(dos::Platform& platform, int error, const std::string& directory) {
  if (error != EACCES && error != EPERM && error != EROFS) return false;
  return !platform.CheckAccess(directory.empty() ? "." : directory, dos::AccessKind::kWrite).ok();
}

}  // namespace

LockFile::LockFile(session::Run& run, std::string_view directory, std::string_view name,
                   std::string_view shown)
    : platform_(&run.platform()),
      directory_name_(directory),
      path_(std::string(directory) + std::string(name)) {
  run.Must(dos::File::OpenDirectory(*platform_, directory_name_.empty() ? "." : directory_name_,
                                    &directory_),
           dos::IoDirection::kOther, "open", shown);
}

LockTry LockFile::Try(session::Run& run) {
  dos::Platform& platform = *platform_;
  const bool dry_run = run.options().dry_run;
  dos::File file;
  if (!dry_run) {
    const dos::Status created =
        dos::File::OpenAt(platform, directory_.id(), path_, dos::OpenMode::kCreateNew, &file);
    if (created.ok()) {
      // The new file is the run's own from now on: a failure of the system removes it again.
      file_ = std::move(file);
      removable_ = true;
      try {
        return TryKernelLock(run);
      } catch (const session::FatalEnd&) {
        Release();
        throw;
      }
    }
    if (LacksRights(platform, created.host_error(), directory_name_)) {
      missing_error_ = created.host_error();
      return LockTry::kNone;
    }
    if (created.host_error() == EACCES && ++denied_ < kDeniedTries) {
      platform.Pause(kDeniedPauseMillis);
      return LockTry::kStale;
    }
    if (created.host_error() != EEXIST)
      run.Must(created, dos::IoDirection::kOther, "create", path_);
  }
  const dos::Status opened =
      dos::File::OpenAt(platform, directory_.id(), path_, dos::OpenMode::kReadNoFollow, &file);
  if (opened.host_error() == ENOENT) return dry_run ? LockTry::kNone : LockTry::kStale;
  // The file as it is, through the handle where it opened, else as its name shows it.
  dos::FileInfo info;
  const dos::Status seen = opened.ok() ? platform.StatHandle(file.id(), &info)
                                       : platform.StatAt(directory_.id(), path_, &info);
  if (!seen.ok() && seen.host_error() == ENOENT) return LockTry::kStale;
  run.Must(seen, dos::IoDirection::kOther, "stat", path_);
  if (const std::string why = NotALockFile(info, platform.CurrentUser()); !why.empty()) {
    (void)Refuse(run, "lock file \"" + path_ + "\" is not one that a ZAVO run made: " + why +
                          ". Remove it when no ZAVO run is working there.");
    return LockTry::kRefused;
  }
  run.Must(opened, dos::IoDirection::kOther, "open", path_);
  file_ = std::move(file);
  removable_ = false;
  return TryKernelLock(run);
}

LockTry LockFile::TryKernelLock(session::Run& run) {
  dos::Platform& platform = *platform_;
  bool taken = false;
  const dos::Status s = platform.TryLock(file_.id(), &taken);
  // A file system without kernel locks cannot tell a held lock file from a stale one: it counts
  // as taken, so runs there are not kept apart.
  if (s.host_error() == ENOLCK) {
    taken = true;
  } else {
    run.Must(s, dos::IoDirection::kOther, "lock", path_);
  }
  // Not the run's, or not a file under the name: closed again, never removed.
  const auto let_go = [this](LockTry outcome) {
    file_ = dos::File();
    removable_ = false;
    return outcome;
  };
  if (!taken) return let_go(LockTry::kHeld);
  // The kernel lock is on the file that was opened; the run that held it may have removed it
  // in the meantime, and another may have made a new one under the name.
  dos::FileInfo locked;
  dos::FileInfo named;
  run.Must(platform.StatHandle(file_.id(), &locked), dos::IoDirection::kOther, "stat", path_);
  if (!platform.StatAt(directory_.id(), path_, &named).ok() || !SameFile(named, locked) ||
      locked.link_count != 1) {
    return let_go(LockTry::kStale);
  }
  removable_ = !run.options().dry_run;
  return LockTry::kTaken;
}

void LockFile::Release() {
  if (file_.is_open() && removable_) {
    // Removed while the kernel lock is still held, and only while the name denotes this file.
    dos::FileInfo locked;
    dos::FileInfo named;
    if (platform_->StatHandle(file_.id(), &locked).ok() &&
        platform_->StatAt(directory_.id(), path_, &named).ok() && SameFile(named, locked)) {
      (void)platform_->RemoveAt(directory_.id(), path_);
    }
  }
  file_ = dos::File();
  directory_ = dos::File();
  removable_ = false;
}

}  // namespace zavo::logops
