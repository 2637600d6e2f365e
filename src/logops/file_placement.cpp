// Sealing temporary files and renaming them into place, across file systems when needed.
#include "logops/file_placement.h"

#include <cerrno>
#include <memory>
#include <string>

namespace zavo::logops {
namespace {

// The buffer is taken from the heap once per copy; a longer file goes through it in several
// rounds.
constexpr std::size_t kCopyBufferSize = 256 * 1024;

// The directory part of a DOS-style name, with its trailing separator ("" for a bare name).
std::string_view DirectoryPart(std::string_view name) {
  // Both separators count, and the last one is kept, so a file name can be appended directly:
  // "logs/CALLER.LOG" gives "logs/".
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? std::string_view() : name.substr(0, separator + 1);
}

// The file-name part of a DOS-style name.
std::string_view FileNamePart(std::string_view name) {
  return name.substr(DirectoryPart(name).size());
}

// Copies `from` into a new file `to`, flushed to disk and closed.
dos::Status CopyToNewFile(dos::Platform& platform, std::string_view from, std::string_view to) {
  dos::FileId in = -1;
  // The source is opened before `to` is removed, so an unreadable source leaves an existing `to`
  // alone.
  if (dos::Status s = platform.Open(from, dos::OpenMode::kRead, &in); !s.ok()) return s;
  (void)platform.Remove(to);
  dos::FileId out = -1;
  dos::Status s = platform.Open(to, dos::OpenMode::kCreateNew, &out);
  if (!s.ok()) {
    (void)platform.Close(in);
    return s;
  }
  std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
  for (;;) {
    std::size_t got = 0;
    s = platform.Read(in, buffer.get(), kCopyBufferSize, &got);
    // A successful read of no bytes is the end of the file; `s` is then still good, which lets the
    // flush below go ahead.
    if (!s.ok() || got == 0) break;
    s = platform.Write(out, buffer.get(), got);
    if (!s.ok()) break;
  }
  if (s.ok()) s = platform.Sync(out);
  // Both files are closed on every path out of the loop. The status of closing `out` is kept
  // because a write error may only surface there, but an earlier failure takes precedence over it.
  const dos::Status closed_out = platform.Close(out);
  (void)platform.Close(in);
  if (s.ok()) s = closed_out;
  // An incomplete copy is not left behind under the name `to`.
  if (!s.ok()) (void)platform.Remove(to);
  return s;
}

// Whether `now` still describes the file that OpenLogPair saw.
bool SameFileUnchanged(const dos::FileInfo& now, const dos::FileInfo& log_at_start) {
  // Device and inode tell whether it is the same file, size and modification time whether its
  // content was touched; a rewrite of equal length shows in the time.
  return now.device == log_at_start.device && now.inode == log_at_start.inode &&
         now.size == log_at_start.size && now.modified_ns == log_at_start.modified_ns;
}

}  // namespace

void SealTemporaryFile(driver::Run& run, dos::TextChannel& channel, std::string_view name) {
  // The flush to disk can take a while: show the progress written so far first.
  run.FlushOutput();
  // The flush needs the channel still open, so it comes before the close.
  run.Must(channel.Sync(), dos::IoDirection::kWrite, "flush", name);
  run.Must(channel.Close(), dos::IoDirection::kWrite, "close", name);
}

dos::Status MoveIntoPlace(driver::Run& run, std::string_view from, std::string_view to,
                          dos::RenameMode mode) {
  dos::Platform& platform = run.platform();
  dos::Status s = platform.Rename(from, to, mode);
  // A rename cannot cross file systems and fails with EXDEV. For `from` "ZAVOLOG.TMP" and `to`
  // "/logs/CALLER.LOG", the copy is staged as "/logs/ZAVOLOG.TMP", from where a rename stays
  // within one file system.
  if (s.host_error() == EXDEV) {
    const std::string staged = std::string(DirectoryPart(to)) + std::string(FileNamePart(from));
    s = CopyToNewFile(platform, from, staged);
    if (s.ok()) {
      s = platform.Rename(staged, to, mode);
      if (!s.ok()) (void)platform.Remove(staged);
    }
    // The original goes only after the staged copy has taken the final name. Failing to remove it
    // does not fail the move, since the content is already in place.
    if (s.ok()) (void)platform.Remove(from);
  }
  if (!s.ok()) return s;
  // Without this flush the new directory entry might not survive a crash. By now the rename has
  // happened, so a failure here ends the run with the new content already under `to`.
  run.Must(platform.SyncDirectoryOf(to), dos::IoDirection::kWrite, "flush directory of", to);
  return s;
}

bool LogChangedSince(dos::Platform& platform, std::string_view log_path,
                     const dos::FileInfo& log_at_start) {
  dos::FileInfo now;
  // A log that cannot be examined counts as changed, and the short circuit keeps an unfilled `now`
  // from being compared.
  return !platform.StatPath(log_path, &now).ok() || !SameFileUnchanged(now, log_at_start);
}

LogReplacementResult ReplaceLog(driver::Run& run, std::string_view from, std::string_view log_path,
                                const dos::FileInfo& log_at_start) {
  dos::Platform& platform = run.platform();
  std::string target;
  dos::FileInfo now;
  // Renaming onto a symbolic link would replace the link itself, so the rename is aimed at the
  // resolved target.
  if (dos::Status s = platform.ResolveLinks(log_path, &target); !s.ok()) {
    return {LogReplacement::kLogChanged, s};
  }
  if (dos::Status s = platform.StatPath(target, &now); !s.ok()) {
    return {LogReplacement::kLogChanged, s};
  }
  if (!SameFileUnchanged(now, log_at_start)) {
    // kLogChanged with a good status means the log was examined and differs; with an error status
    // it means the log could not be examined.
    return {LogReplacement::kLogChanged, dos::Status::Ok()};
  }
  // A rename asks for write permission on the directory, not on the file, so a write-protected log
  // would be replaced without this test.
  if (!now.owner_writable) return {LogReplacement::kLogReadOnly, dos::Status::Error(EACCES)};
  const dos::Status s = MoveIntoPlace(run, from, target, dos::RenameMode::kReplace);
  if (s.ok()) return {LogReplacement::kDone, s};
  // Errors that mean the system forbids the replacement are reported like a read-only log; others,
  // such as ENOSPC from the copy, become kFailed.
  switch (s.host_error()) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
      return {LogReplacement::kLogReadOnly, s};
    default:
      return {LogReplacement::kFailed, s};
  }
}

}  // namespace zavo::logops
