// Putting a finished file in place without ever losing what it replaces.
//
// The rewritten log and the moved lines are written to temporary files in the current
// directory, flushed to disk and closed first. Then one rename puts each in place and the
// directory is flushed, so that at every instant the full old or the full new content is under
// the final name. When the final name lies on another file system, the content is first copied
// beside it (under the temporary file's own name in that directory) and flushed, then renamed.
// This is the one routine every rewrite uses.
#ifndef ZAVO_REPLACE_FILE_PLACEMENT_H_
#define ZAVO_REPLACE_FILE_PLACEMENT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/file.h"
#include "dos/platform.h"
#include "log/log_name.h"
#include "replace/record_name.h"
#include "replace/workspace.h"
#include "runtime/comparing_writer.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// Reports that the temporary file `name` is no longer the file the run wrote (another program
// replaced it), and ends the run; the caller gives up the temporary files (see Workspace), so
// that the run's end does not remove it.
session::Outcome RefuseForeignTemporaryFile(session::Run& run, std::string_view name);

// Gives the new, empty temporary file `name`, open in `file`, the log's permission bits (with the
// owner's write bit, so that the run can still remove it), and the log's owner and group where
// the run may set them; says which it kept. A failure ends the run with the fatal line.
dos::AccessKept GiveLogAccess(session::Run& run, dos::FileId file, std::string_view name,
                              const dos::FileInfo& log_info);

// Makes `target` (the new, empty temporary file that will replace the log) ready: it gets the
// log's access as GiveLogAccess gives it (what it could not keep, the run notes for its end), and
// it compares what is written with the log's file `log_file`, which `source` reads, so that nothing
// is written while the result equals the log and such a run reads the log once. Failures end the
// run with the fatal line.
void PrepareReplacement(session::Run& run, Workspace& workspace, dos::ComparingWriter& target,
                        dos::LineReader& source, std::string_view name, std::string_view log_file,
                        const dos::FileInfo& log_info);

// A sealed temporary file: what it is, and a handle on it that appends, which keeps its identity
// from passing to another file while it is open.
struct SealedFile {
  dos::FileInfo info;
  dos::File file;
};

// Flushes `channel` (open on the temporary file `name`) to disk, opens it a second time (to
// append) into *sealed and closes the channel; a failure ends the run with the fatal line, before
// anything is replaced, and a name that no longer denotes the channel's file is refused
// (kFinishRun; the temporary files are then given up). An `unwritten` channel, whose file stays
// empty because the result equals the file it would replace, is not flushed.
session::Outcome SealTemporaryFile(session::Run& run, Workspace& workspace,
                                   dos::LineWriter& channel, std::string_view name,
                                   SealedFile* sealed, bool unwritten = false);

struct Placement {
  dos::Status status{};      // the failure of the rename or the copy
  bool not_written = false;  // `from` no longer names the file the run wrote; nothing moved
  dos::File file{};          // on success: the file now under `to`, open to append
  bool refused = false;      // the wait for the directory of `to` ran out (said); nothing moved
  // For a failed copy across file systems, whether its read or its write failed (a full disk
  // under `to` is a failed write); kOther for the rename itself.
  dos::IoDirection direction = dos::IoDirection::kOther;
  bool held = false;  // on success: `file` holds off other opens until ReleaseOpens
};

// Renames `from` (the sealed file, whose handle it takes) to `to` (across file systems by a
// flushed copy beside `to`, made under that directory's lock, after which `from` goes), then
// flushes the directory of `to` (and of `from` after a copy); a failure of such a flush ends the
// run with the fatal line. Just before the rename it
// makes sure that `from` still names the file the run wrote. On failure `from` and `to` are as they
// were. With `hold_opens`, the file holds off other opens while it takes the name `to` where it can
// (see Placement::held), so that the caller can carry into it before any other program opens it.
Placement MoveIntoPlace(session::Run& run, std::string_view from, SealedFile sealed,
                        std::string_view to, dos::RenameMode mode, bool hold_opens);

// The record that a file is about to take its name, kept so that the next run can finish what a
// run that ends in between leaves: the replaced log's (carry_record.h) or the library log's
// (pending_library.h).
enum class PlacementRecord { kReplacedLog, kPendingLibrary };

// MoveIntoPlace, after which the record *record of that kind (empty when none was made) goes
// again when nothing moved; on success it stays for the caller.
Placement PlaceKeepingRecord(session::Run& run, std::string_view from, SealedFile sealed,
                             std::string_view to, dos::RenameMode mode, bool hold_opens,
                             PlacementRecord kind, RecordName* record);

enum class LogReplacement {
  kDone,
  kLogReadOnly,  // the log may not be deleted or replaced (or is open for writing); unchanged
  kFailed,       // the rename or the copy failed; the log is unchanged
  kLogChanged,   // another program changed the log since it was opened; it is left as it is
  kNotWritten,   // the temporary file is no longer the one the run wrote; the log is unchanged
  kRefused,      // the run has said why it stops (see Placement::refused); the log is unchanged
};

struct LogReplacementResult {
  LogReplacement outcome;
  dos::Status status;
  dos::IoDirection direction = dos::IoDirection::kOther;  // as Placement's
  // For kLogReadOnly and kFailed, why, for the note after the message: the log is read-only, a
  // process holds it open for writing, or the system's reason for the failed rename.
  std::string reason{};
};

// What a rewrite saw of the log when it opened it.
struct LogSnapshot {
  dos::FileInfo info;  // the log as it was opened
  std::string end;     // its last bytes, up to kSnapshotEndSize: the part read must keep them
  // Where the pass stops reading: the log's size, or the start of an unterminated last record
  // that another program may still be writing. What lies after it is carried onto the new log.
  std::int64_t carry_from = 0;
};

inline constexpr std::size_t kSnapshotEndSize = 4096;

// True when the log's file `file` changed since `snapshot` other than by growing: it is another
// file or none, it shrank, it changed without growing, or the last bytes it had then changed.
bool LogChangedSince(dos::Platform& platform, std::string_view file, const LogSnapshot& snapshot);

// Replaces the caller log `log` (its file-system name `log.file`) by the sealed temporary file
// `from` (`sealed`, after PrepareReplacement on `target`). A log that is a symbolic link is
// replaced at its target; a log with other hard links is replaced as a new file, so the other names
// keep the old content. `log.shown` is the log's name in messages. `snapshot` is what the rewrite
// saw when it opened the log; a log that changed other than by growing is left as it is
// (kLogChanged). A result equal to the log is not put in place: the log stays as it is (same file,
// with whatever was appended), after the same checks. A log that another program holds open for
// writing is not replaced (kLogReadOnly, as DOS could not delete it). Whatever the old log holds
// after snapshot.carry_from when it is renamed over (what another program appended) is carried onto
// the end of the new log, whole records in one write each, flushed, through the new file's handle,
// which is the run's handle on the log from then on. Where the run holds no lock of the log because
// it may not create files in the log's directory, the log is not replaced (kLogReadOnly, as its
// rename would fail); a log whose name now denotes another file than the run's handle is left as it
// is (kLogChanged).
LogReplacementResult ReplaceLog(session::Run& run, Workspace& workspace, std::string_view from,
                                const dos::ComparingWriter& target, SealedFile sealed,
                                const LogName& log, const LogSnapshot& snapshot);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_FILE_PLACEMENT_H_
