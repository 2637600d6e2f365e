// Sealing temporary files and renaming them into place, across file systems when needed.
#include "replace/file_placement.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "log/log_refusals.h"
#include "log/notes.h"
#include "replace/carry_over.h"
#include "replace/carry_record.h"
#include "replace/pending_library.h"
#include "replace/run_locks.h"
#include "runtime/read_full.h"
#include "text/string_helpers.h"

namespace zavo::logops {

session::Outcome RefuseForeignTemporaryFile(session::Run& run, std::string_view name) {
  return Refuse(run, "temporary file \"" + std::string(name) +
                         "\" was replaced by another program before it was put in place.");
}

namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;
constexpr std::uint32_t kOwnerWriteBit = 0200;
constexpr std::int64_t kCarryOverMillis = 60 * 1000;
constexpr int kStagingNames = 10000;  // ZAVO0000.TMP to ZAVO9999.TMP beside a log
// How often, and how far apart, a log whose time changed but not its size is looked at.
constexpr int kLooksAtATimeOnlyChange = 5;
constexpr std::int64_t kLookAgainMillis = 2;

// Creates a new file beside `to` under a name that no other file has: the first four letters
// of `from`'s name, four digits and ".TMP", the first such name that is free, created
// exclusively, so that the file is the run's own and nothing else is touched.
dos::Status CreateStagingFile(dos::Platform& platform, std::string_view from, std::string_view to,
                              std::string* staged, dos::File* file) {
  const std::string stem =
      std::string(text::DirectoryPart(to)) + std::string(text::FileNamePart(from).substr(0, 4));
  for (int number = 0; number < kStagingNames; ++number) {
    const std::string digits = std::to_string(number);
    *staged = stem + std::string(4 - digits.size(), '0') + digits + ".TMP";
    const dos::Status s = dos::File::Open(platform, *staged, dos::OpenMode::kCreateNew, file);
    if (s.host_error() != EEXIST) return s;
  }
  return dos::Status::Error(EEXIST);
}

// Copies the file open on `in` into the new file open on `out`, with its access, and flushes the
// copy to disk; *direction says whether a read or a write failed.
dos::Status CopyContent(dos::Platform& platform, dos::FileId in, dos::FileId out,
                        dos::IoDirection* direction) {
  // The copy gets what the temporary file has: the log's permission bits, owner and group.
  dos::FileInfo access;
  dos::AccessKept kept;
  dos::Status s = platform.StatHandle(in, &access);
  if (s.ok()) s = platform.ApplyAccess(out, access, &kept);
  std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
  while (s.ok()) {
    std::size_t got = 0;
    s = platform.Read(in, buffer.get(), kCopyBufferSize, &got);
    if (!s.ok()) *direction = dos::IoDirection::kRead;
    if (!s.ok() || got == 0) break;
    s = platform.Write(out, buffer.get(), got);
    if (!s.ok()) *direction = dos::IoDirection::kWrite;
  }
  if (s.ok()) {
    s = platform.Sync(out);
    if (!s.ok()) *direction = dos::IoDirection::kWrite;
  }
  return s;
}

// Copies `from` into a new file of the run's own beside `to` (*staged), flushed to disk and
// closed, and closes `from` again; *created says whether the new file was made.
dos::Status CopyBeside(dos::Platform& platform, std::string_view from, std::string_view to,
                       std::string* staged, dos::IoDirection* direction, bool* created) {
  dos::File in;
  if (dos::Status s = dos::File::Open(platform, from, dos::OpenMode::kRead, &in); !s.ok()) return s;
  dos::File out;
  dos::Status s = CreateStagingFile(platform, from, to, staged, &out);
  if (!s.ok()) return s;
  *created = true;
  s = CopyContent(platform, in.id(), out.id(), direction);
  const dos::Status closed_out = out.Close();
  if (s.ok() && !closed_out.ok()) {
    s = closed_out;
    *direction = dos::IoDirection::kWrite;
  }
  return s;
}

// Copies `from` into a new file of the run's own beside `to` (*staged), flushed to disk and
// closed; on failure the file is removed again, and *direction says whether a read or a write
// failed, so that a full disk under `to` reads as one.
dos::Status CopyToStagingFile(dos::Platform& platform, std::string_view from, std::string_view to,
                              std::string* staged, dos::IoDirection* direction) {
  *direction = dos::IoDirection::kOther;
  bool created = false;
  const dos::Status s = CopyBeside(platform, from, to, staged, direction, &created);
  if (!s.ok() && created) (void)platform.Remove(*staged);
  return s;
}

// Whether the log `now` (at `log_file`) is the file of `snapshot`, unchanged or only grown: the
// part the pass read is still there, its last bytes as they were. A write sets the file's time
// before its size: a log seen with a new time and its old size is looked at again a moment
// later, so that an append under way is not taken for a change in place.
bool OnlyGrew(dos::Platform& platform, std::string_view log_file, dos::FileInfo now,
              const LogSnapshot& snapshot) {
  const dos::FileInfo& then = snapshot.info;
  for (int look = 1; SameFile(now, then) && now.size == then.size &&
                     now.modified_ns != then.modified_ns && look < kLooksAtATimeOnlyChange;
       ++look) {
    platform.Pause(kLookAgainMillis);
    if (!platform.StatPath(log_file, &now).ok()) return false;
  }
  if (!SameFile(now, then) || now.size < then.size) return false;
  if (now.size == then.size) return now.modified_ns == then.modified_ns;
  dos::File file;
  if (!dos::File::Open(platform, log_file, dos::OpenMode::kRead, &file).ok()) return false;
  std::string end;
  const dos::Status s =
      ReadAt(platform, file.id(), then.size - static_cast<std::int64_t>(snapshot.end.size()),
             snapshot.end.size(), &end);
  return s.ok() && end == snapshot.end;
}

// Whether `name` names the file open on `handle` (by device and inode; the open handle keeps
// the file's identity from passing to a new file).
bool NamesFileOf(dos::Platform& platform, std::string_view name, dos::FileId handle) {
  dos::FileInfo named;
  dos::FileInfo held;
  return platform.StatPath(name, &named).ok() && platform.StatHandle(handle, &held).ok() &&
         SameFile(named, held);
}

// After the rename the old log has no name, so nothing new can open it; a writer that opened it
// just before may still be writing. What arrived after the pass (from `carry_from`) is carried
// onto the new log, again after each pause while such a writer still holds the old log, for up
// to kCarryOverMillis, saying so on one line naming the writer, and on one more when the bound
// ends the carry; a last round follows the look that found no writer. *kept (the old log's
// second name, see carry_record.h) records each round, and goes when the carry is complete;
// when the bound ends it, the file stays for the next run. The carry goes through `out` (the new
// log's handle, which appends, and the only one the run writes the new log through). With
// `held`, `out` holds off other
// opens as the carry starts: the first round goes through it at once, and then the opens are
// let through, so that a program that opened the new log meanwhile finds its end after the
// carried records; each later round holds them off again for the instant of its write where
// it can. Returns with the opens let through.
void CarryOverFromOldLog(session::Run& run, dos::FileId old_log, std::int64_t carry_from,
                         std::string_view log_file, std::string_view shown, RecordName* kept,
                         dos::FileId out, bool held) {
  dos::Platform& platform = run.platform();
  std::int64_t carried = carry_from;
  std::int64_t since = -1;
  std::string writer_name;
  for (;;) {
    bool writer = false;
    run.Must(platform.FindWriters(old_log, &writer), dos::IoDirection::kOther,
             "look for writers of", log_file);
    const std::int64_t now = platform.MonotonicMillis();
    if (writer && since < 0) {
      since = now;
      run.Must(platform.NameWriter(old_log, &writer_name), dos::IoDirection::kOther,
               "look for writers of", log_file);
      if (writer_name.empty()) writer_name = "a program";
      run.EndOpenLine();
      PrintNote(run, "" + writer_name + " still writes the replaced caller log \"" +
                         std::string(shown) + "\"; what it writes is carried for up to " +
                         std::to_string(kCarryOverMillis / 1000) + " seconds.");
    }
    const bool out_of_time = writer && now - since >= kCarryOverMillis;
    // Past the bound an unterminated record waits for the next run where the old log is kept.
    CarryOverAppended(run, old_log, &carried, log_file, !writer || (out_of_time && kept->empty()),
                      out, held, kept);
    if (held) {
      // A failed release leaves the opens held until the handle closes, at the end of the run.
      (void)platform.ReleaseOpens(out);
      held = false;
    }
    if (out_of_time) {
      PrintNote(run, "" + writer_name + " still held the replaced caller log \"" +
                         std::string(shown) + "\" after " +
                         std::to_string(kCarryOverMillis / 1000) +
                         (kept->empty() ? " seconds; what it writes from now on is not carried."
                                        : " seconds; what it writes from now on stays in \"" +
                                              kept->name + "\" for the next run."));
      break;
    }
    if (!writer) {
      DropReplacedLog(run.platform(), kept);
      break;
    }
    platform.Pause(kLockRetryMillis);
  }
}

// Opens `name`, a file the run has just written, to append: while the file takes the log's name,
// this handle alone holds it, so that what is carried into it after the rename goes through this
// handle (see ReplaceLog), each write at the file's end as it is then, after whatever another
// program wrote meanwhile. A failure ends the run with the fatal line.
void OpenWrittenFile(session::Run& run, std::string_view name, dos::File* file) {
  run.Must(dos::File::Open(run.platform(), name, dos::OpenMode::kAppend, file),
           dos::IoDirection::kOther, "open", name);
}

// Renames `from`, the file open on `file`, to `to`; with `hold`, the file first holds off other
// opens where it can (*held says whether it does), and lets them through again if the rename
// fails.
dos::Status RenameHoldingOpens(dos::Platform& platform, dos::FileId file, std::string_view from,
                               std::string_view to, dos::RenameMode mode, bool hold, bool* held) {
  *held = hold && platform.HoldOpens(file).ok();
  const dos::Status s = platform.Rename(from, to, mode);
  if (*held && !s.ok()) {
    // A failed release leaves the opens held until the handle closes, at the end of the run.
    (void)platform.ReleaseOpens(file);
    *held = false;
  }
  return s;
}

// Says that the log `log` (`shown` in messages), about to be replaced, has other hard links: it
// is replaced as a new file (the safe steps need that), so the other names keep the old one.
void NoteOtherNames(session::Run& run, const dos::FileInfo& log, std::string_view shown) {
  if (log.link_count <= 1) return;
  run.EndOpenLine();
  PrintNote(run, "caller log \"" + std::string(shown) + "\" has " + std::to_string(log.link_count) +
                     " names (hard links); it is replaced as a new file, so programs that write "
                     "it through its other names keep writing the old file.");
}

}  // namespace

dos::AccessKept GiveLogAccess(session::Run& run, dos::FileId file, std::string_view name,
                              const dos::FileInfo& log_info) {
  // The owner's write bit stays set: a log without it is never replaced (as DOS never replaces
  // a read-only file), and the temporary file must stay removable then.
  dos::FileInfo access = log_info;
  access.permissions |= kOwnerWriteBit;
  dos::AccessKept kept;
  run.Must(run.platform().ApplyAccess(file, access, &kept), dos::IoDirection::kOther,
           "set access of", name);
  return kept;
}

void PrepareReplacement(session::Run& run, Workspace& workspace, dos::ComparingWriter& target,
                        dos::LineReader& source, std::string_view name, std::string_view log_file,
                        const dos::FileInfo& log_info) {
  workspace.NoteReplacementAccess(GiveLogAccess(run, target.output().handle(), name, log_info));
  run.Must(target.CompareWith(log_file, source), dos::IoDirection::kOther, "open", log_file);
  target.output().WriteBackEarly();
}

session::Outcome SealTemporaryFile(session::Run& run, Workspace& workspace,
                                   dos::LineWriter& channel, std::string_view name,
                                   SealedFile* sealed, bool unwritten) {
  // The flush to disk can take a while: show the progress written so far first.
  run.FlushOutput();
  if (!unwritten) run.Must(channel.Sync(), dos::IoDirection::kWrite, "flush", name);
  run.Must(run.platform().StatHandle(channel.handle(), &sealed->info), dos::IoDirection::kOther,
           "stat", name);
  // A second handle, taken while the channel still holds the file, so that it is this file.
  OpenWrittenFile(run, name, &sealed->file);
  if (!NamesFileOf(run.platform(), name, sealed->file.id()) ||
      !NamesFileOf(run.platform(), name, channel.handle())) {
    workspace.GiveUpTemporaryFiles();
    return RefuseForeignTemporaryFile(run, name);
  }
  run.Must(channel.Close(), dos::IoDirection::kWrite, "close", name);
  return session::Outcome::kGoOn;
}

namespace {

// The copy of `from` beside `to` and its rename to `to`, under the guard of the directory's
// lock; the copy's handle goes into *placed. Fills in *result but for its handle.
dos::Status StageUnderGuard(session::Run& run, std::string_view from, std::string_view to,
                            dos::RenameMode mode, bool hold_opens, Placement* result,
                            dos::File* placed) {
  dos::Platform& platform = run.platform();
  std::string staged;
  dos::Status s = CopyToStagingFile(platform, from, to, &staged, &result->direction);
  if (!s.ok()) return s;
  // The copy is the file that will carry the name `to`.
  dos::File copy;
  OpenWrittenFile(run, staged, &copy);
  if (!NamesFileOf(platform, staged, copy.id())) {
    (void)platform.Remove(staged);
    result->not_written = true;
    return dos::Status::Ok();
  }
  s = RenameHoldingOpens(platform, copy.id(), staged, to, mode, hold_opens, &result->held);
  if (!s.ok()) {
    (void)platform.Remove(staged);
    return s;
  }
  *placed = std::move(copy);
  return s;
}

// The rename of `from` to `to` across file systems: a flushed copy beside `to`, under the guard
// of its directory's lock, which then takes the name `to`; `from` goes once the copy has the
// name. Fills in *result but for the copy's handle, which goes into *placed.
dos::Status StageAcross(session::Run& run, std::string_view from, std::string_view to,
                        dos::RenameMode mode, bool hold_opens, Placement* result,
                        dos::File* placed) {
  // Staged beside `to`, in a directory that other runs may stage in too: under its guard.
  LockFile guard;
  if (LockStagingDirectory(run, text::DirectoryPart(to), &guard) != session::Outcome::kGoOn) {
    result->refused = true;
    return dos::Status::Ok();
  }
  dos::Status s;
  try {
    s = StageUnderGuard(run, from, to, mode, hold_opens, result, placed);
  } catch (const session::FatalEnd&) {
    guard.Release();
    throw;
  }
  guard.Release();
  return s;
}

}  // namespace

Placement MoveIntoPlace(session::Run& run, std::string_view from, SealedFile sealed,
                        std::string_view to, dos::RenameMode mode, bool hold_opens) {
  dos::Platform& platform = run.platform();
  if (!NamesFileOf(platform, from, sealed.file.id())) return {.not_written = true};
  Placement placement;
  dos::Status s =
      RenameHoldingOpens(platform, sealed.file.id(), from, to, mode, hold_opens, &placement.held);
  dos::File placed = std::move(sealed.file);
  const bool staged_across = s.host_error() == EXDEV;
  if (staged_across) {
    s = StageAcross(run, from, to, mode, hold_opens, &placement, &placed);
    if (placement.refused || placement.not_written) return placement;
    if (s.ok()) (void)platform.Remove(from);
  }
  placement.status = s;
  if (!s.ok()) {
    placement.held = false;
    return placement;
  }
  run.Must(platform.SyncDirectoryOf(to), dos::IoDirection::kWrite, "flush directory of", to);
  if (staged_across) {
    // The removal of `from` lasts too, so that a power loss leaves no copy of it behind.
    run.Must(platform.SyncDirectoryOf(from), dos::IoDirection::kWrite, "flush directory of", from);
  }
  placement.file = std::move(placed);
  return placement;
}

Placement PlaceKeepingRecord(session::Run& run, std::string_view from, SealedFile sealed,
                             std::string_view to, dos::RenameMode mode, bool hold_opens,
                             PlacementRecord kind, RecordName* record) {
  Placement placed = MoveIntoPlace(run, from, std::move(sealed), to, mode, hold_opens);
  if (!placed.status.ok() || placed.refused || placed.not_written) {
    if (kind == PlacementRecord::kReplacedLog) {
      DropReplacedLog(run.platform(), record);
    } else {
      DropPendingLibrary(run.platform(), record);
    }
  }
  return placed;
}

bool LogChangedSince(dos::Platform& platform, std::string_view file, const LogSnapshot& snapshot) {
  dos::FileInfo now;
  return !platform.StatPath(file, &now).ok() || !OnlyGrew(platform, file, now, snapshot);
}

namespace {

// The refusal of a log that a process other than the run (through `lock`, the run's lock of it)
// holds open for writing, naming it; none when no process does.
std::optional<LogReplacementResult> HeldForWriting(session::Run& run, dos::FileId lock,
                                                   std::string_view log_file) {
  dos::Platform& platform = run.platform();
  bool writer = false;
  run.Must(platform.FindWriters(lock, &writer), dos::IoDirection::kOther, "look for writers of",
           log_file);
  if (!writer) return std::nullopt;
  std::string holder;
  run.Must(platform.NameWriter(lock, &holder), dos::IoDirection::kOther, "look for writers of",
           log_file);
  if (holder.empty()) holder = "another program";
  return LogReplacementResult{.outcome = LogReplacement::kLogReadOnly,
                              .status = dos::Status::Error(EBUSY),
                              .reason = holder + " holds it open for writing"};
}

// The result of the log's rename (or copy, `direction` saying which part failed) that failed
// with `s`: a rename the system refused leaves the log read-only as DOS would have seen it.
LogReplacementResult NotPlaced(dos::Status s, dos::IoDirection direction) {
  LogReplacement outcome = LogReplacement::kFailed;
  if (direction == dos::IoDirection::kOther) {
    switch (s.host_error()) {
      case EACCES:
      case EPERM:
      case EROFS:
      case EBUSY:
        outcome = LogReplacement::kLogReadOnly;
        break;
      default:
        break;
    }
  }
  return {.outcome = outcome,
          .status = s,
          .direction = direction,
          .reason = dos::ErrorText(s.host_error())};
}

}  // namespace

namespace {

// Why the log's file `file` is not to be replaced as the run found it (`snapshot`): another
// program changed it, or it is read-only. None when it may be; *resolved_file is then its file
// (after links) and *now what it is.
std::optional<LogReplacementResult> NotReplaceable(dos::Platform& platform, std::string_view file,
                                                   const LogSnapshot& snapshot,
                                                   std::string* resolved_file, dos::FileInfo* now) {
  if (dos::Status s = platform.ResolveLinks(file, resolved_file); !s.ok()) {
    return LogReplacementResult{.outcome = LogReplacement::kLogChanged, .status = s};
  }
  if (dos::Status s = platform.StatPath(*resolved_file, now); !s.ok()) {
    return LogReplacementResult{.outcome = LogReplacement::kLogChanged, .status = s};
  }
  if (!OnlyGrew(platform, *resolved_file, *now, snapshot)) {
    return LogReplacementResult{.outcome = LogReplacement::kLogChanged,
                                .status = dos::Status::Ok()};
  }
  if (!now->owner_writable) {
    return LogReplacementResult{.outcome = LogReplacement::kLogReadOnly,
                                .status = dos::Status::Error(EACCES),
                                .reason = "it is read-only (its owner write bit is clear)"};
  }
  return std::nullopt;
}

// Why the run may not replace the log, `now` under its name, now: it may not create files in the
// log's directory (so it holds no lock of the log, and the rename would fail alike), the run's
// handle on the log, which it carries from, is on another file, or another process holds the log
// open for writing. None when it may.
std::optional<LogReplacementResult> NotNow(session::Run& run, const Workspace& workspace,
                                           std::string_view log_file, const dos::FileInfo& now) {
  if (const int missing = workspace.log_lock_missing(); missing != 0) {
    return LogReplacementResult{.outcome = LogReplacement::kLogReadOnly,
                                .status = dos::Status::Error(missing),
                                .reason = dos::ErrorText(missing)};
  }
  const std::optional<dos::FileId> log = workspace.log_handle();
  if (!log) return std::nullopt;
  dos::FileInfo held;
  if (!run.platform().StatHandle(*log, &held).ok() || !SameFile(held, now)) {
    return LogReplacementResult{.outcome = LogReplacement::kLogChanged,
                                .status = dos::Status::Ok()};
  }
  return HeldForWriting(run, *log, log_file);
}

}  // namespace

LogReplacementResult ReplaceLog(session::Run& run, Workspace& workspace, std::string_view from,
                                const dos::ComparingWriter& target, SealedFile sealed,
                                const LogName& log, const LogSnapshot& snapshot) {
  dos::Platform& platform = run.platform();
  std::string resolved_file;
  dos::FileInfo now;
  if (auto refused = NotReplaceable(platform, log.file.View(), snapshot, &resolved_file, &now)) {
    return *std::move(refused);
  }
  if (target.SameAsOriginal())
    return {.outcome = LogReplacement::kDone, .status = dos::Status::Ok()};
  if (auto refused = NotNow(run, workspace, log.file.View(), now)) return *std::move(refused);
  NoteOtherNames(run, now, log.shown.View());
  const bool handle = workspace.log_handle().has_value();
  RecordName kept;
  if (handle) {
    KeepReplacedLog(platform, workspace.log_directory(), resolved_file, *workspace.log_handle(),
                    snapshot.carry_from, &kept);
  }
  // The new file holds off other opens while it takes the log's name and what reached the old
  // log is carried into it: a program that opens the log meanwhile waits, and then finds the
  // carried records before the end it writes at (even one that seeks to the end, then writes).
  // Where opens cannot be held, the carry appends beside such programs.
  Placement placed =
      PlaceKeepingRecord(run, from, std::move(sealed), resolved_file, dos::RenameMode::kReplace,
                         handle, PlacementRecord::kReplacedLog, &kept);
  if (placed.refused) return {.outcome = LogReplacement::kRefused, .status = dos::Status::Ok()};
  if (placed.not_written) {
    return {.outcome = LogReplacement::kNotWritten, .status = dos::Status::Ok()};
  }
  if (!placed.status.ok()) return NotPlaced(placed.status, placed.direction);
  // The run's handle on the log is the new file's from now on, and the carry writes through it
  // alone; the old log's handle goes after the carry.
  const dos::FileId out = placed.file.id();
  const dos::File old_log = workspace.SwapLogHandle(std::move(placed.file));
  if (old_log.is_open()) {
    CarryOverFromOldLog(run, old_log.id(), snapshot.carry_from, resolved_file, log.shown.View(),
                        &kept, out, placed.held);
  }
  workspace.NoteLogReplaced();
  return {.outcome = LogReplacement::kDone, .status = placed.status};
}

}  // namespace zavo::logops
