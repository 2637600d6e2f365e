// Finishing the carry of an earlier run that ended before it was done.
#include "replace/earlier_carry.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "dos/file.h"
#include "log/notes.h"
#include "replace/carry_over.h"
#include "replace/carry_record.h"
#include "replace/held_write.h"
#include "runtime/read_full.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

// How much of the round of `state` reached the log open on `log` (`log_file` in messages): all of
// it when its stretch of the old log (open on `old_log`) is in the log after `state.log_end`, the
// round having appended it in one write, whole, at the log's end as it then was (at log_end or,
// when other programs appended meanwhile, after it); the part the log ends with when that write
// stopped part way; otherwise none. Returns the old log's offset carried up to.
std::int64_t CarriedOfRound(session::Run& run, dos::FileId old_log, const CarryState& state,
                            dos::FileId log, std::string_view log_file) {
  dos::Platform& platform = run.platform();
  std::string stretch;
  run.Must(ReadAt(platform, old_log, state.carried,
                  static_cast<std::size_t>(state.round_end - state.carried), &stretch),
           dos::IoDirection::kRead, "read", log_file);
  if (stretch.empty()) return state.round_end;
  // The log from log_end on, a buffer at a time; what is kept of the buffers before is just
  // too short to hold the stretch, so that a stretch across two buffers is found too.
  std::string seen;
  std::string bytes;
  for (std::int64_t offset = state.log_end;;) {
    run.Must(ReadAt(platform, log, offset, kLongestRound, &bytes), dos::IoDirection::kRead, "read",
             log_file);
    seen += bytes;
    if (seen.find(stretch) != std::string::npos) return state.round_end;
    if (bytes.size() < kLongestRound) break;
    offset += static_cast<std::int64_t>(bytes.size());
    if (seen.size() >= stretch.size()) seen.erase(0, seen.size() - stretch.size() + 1);
  }
  std::size_t part = 0;
  run.Must(PrefixAtEnd(platform, log, state.log_end, stretch, &part), dos::IoDirection::kRead,
           "read", log_file);
  return state.carried + static_cast<std::int64_t>(part);
}

// Opens the log `log_file` to append to it: from then on the workspace holds that handle as the
// run's handle on the log (its handle before goes), the run's only one on the log (a hold on
// other opens needs that), and the one the carry writes through. False, and nothing changed,
// when the file opened is not `checked`, the one the name showed before, or not the run's.
bool TakeLogForCarry(session::Run& run, Workspace& workspace, std::string_view log_file,
                     const dos::FileInfo& checked, const Text& shown, dos::FileId* id) {
  dos::File log;
  run.Must(dos::File::OpenAt(run.platform(), workspace.log_directory(), log_file,
                             dos::OpenMode::kAppend, &log),
           dos::IoDirection::kOther, "open", shown.View());
  dos::FileInfo opened;
  if (!run.platform().StatHandle(log.id(), &opened).ok() || !SameFile(opened, checked)) {
    return false;
  }
  // And the file the run opened as it took the log's lock.
  dos::FileInfo held;
  if (const std::optional<dos::FileId> before = workspace.log_handle();
      before && (!run.platform().StatHandle(*before, &held).ok() || !SameFile(opened, held))) {
    return false;
  }
  *id = log.id();
  (void)workspace.SwapLogHandle(std::move(log));
  return true;
}

// What the second name `name` of an earlier run holds, as OpenEarlierLog finds it.
enum class Kept { kNoRunsFile, kNotReplaced, kOpen };

// Opens the second name `name` in the log's directory open on `directory` into *old_log, and
// judges it through that handle (*kept as seen there) against the log, `log` as seen through the
// run's handle on it: only what a run left is carried, the old
// log itself under its own name, never through a link, with the log's owner and no other name
// (a run's second name is the replaced log's only one, while a hard link that another user made
// to some other file leaves that file its own name too); a link, a FIFO or another user's file
// planted there is neither read nor removed. kNotReplaced when it is the log itself: that run
// ended between the second name and the rename.
Kept OpenEarlierLog(session::Run& run, dos::FileId directory, const std::string& name,
                    const dos::FileInfo& log, dos::File* old_log, dos::FileInfo* kept) {
  dos::Platform& platform = run.platform();
  const dos::Status opened =
      dos::File::OpenAt(platform, directory, name, dos::OpenMode::kReadNoFollow, old_log);
  // The name gone, a link, or no regular file there: nothing a run left.
  const int e = opened.host_error();
  if (e == ENOENT || e == ELOOP || e == EPERM || e == EISDIR) return Kept::kNoRunsFile;
  run.Must(opened, dos::IoDirection::kOther, "open", name);
  if (!platform.StatHandle(old_log->id(), kept).ok() || kept->kind != dos::FileKind::kRegular ||
      kept->owner != log.owner) {
    return Kept::kNoRunsFile;
  }
  if (SameFile(*kept, log)) return Kept::kNotReplaced;
  return kept->link_count == 1 ? Kept::kOpen : Kept::kNoRunsFile;
}

// Whether a program still writes the old log, open on `old_log` (`name` in messages); one that is
// inside a record there (the old log ends inside it) is given up to kRecordInFlightWaitMillis to
// finish it, so that the record is carried now, not by a later run.
bool StillWritten(session::Run& run, dos::FileId old_log, std::string_view name) {
  dos::Platform& platform = run.platform();
  const std::int64_t start = platform.MonotonicMillis();
  for (;;) {
    bool writer = false;
    run.Must(platform.FindWriters(old_log, &writer), dos::IoDirection::kOther,
             "look for writers of", name);
    if (!writer || !EndsInsideRecord(platform, old_log) ||
        platform.MonotonicMillis() - start >= kRecordInFlightWaitMillis) {
      return writer;
    }
    platform.Pause(kLookAgainForRecordMillis);
  }
}

// Carries the rest of the earlier run's file `name` (as `state` records) onto the log `log_file`.
void FinishOne(session::Run& run, Workspace& workspace, const std::string& entry,
               const CarryState& state, std::string_view log_file, const Text& shown) {
  dos::Platform& platform = run.platform();
  const std::optional<dos::FileId> held_log = workspace.log_handle();
  dos::FileInfo log_info;
  if (!held_log || !platform.StatHandle(*held_log, &log_info).ok()) return;
  dos::File old_log;
  dos::FileInfo kept;
  const Kept judged =
      OpenEarlierLog(run, workspace.log_directory(), entry, log_info, &old_log, &kept);
  RecordName name{.directory = workspace.log_directory(), .name = entry, .made = kept};
  if (judged == Kept::kNotReplaced) {
    (void)old_log.Close();
    DropReplacedLog(platform, &name);
  }
  if (judged != Kept::kOpen) return;
  dos::FileId log = -1;
  if (!TakeLogForCarry(run, workspace, log_file, log_info, shown, &log)) return;
  const bool held = HoldOpensOnceFree(platform, log);
  const std::string found = name.name;
  // That run ended during a round: what of it reached the log counts as carried.
  std::int64_t carried = state.round_end >= 0
                             ? CarriedOfRound(run, old_log.id(), state, log, log_file)
                             : state.carried;
  NoteCarried(run, &name, carried);
  const bool writer = StillWritten(run, old_log.id(), name.name);
  CarryOverAppended(run, old_log.id(), &carried, log_file, !writer, log, held, &name);
  // A failed release leaves the opens held until the handle closes, at the end of the run.
  if (held) (void)platform.ReleaseOpens(log);
  std::string line = "records left in \"" + (writer ? name.name : found) +
                     "\" by an earlier run that ended early were carried onto caller log \"" +
                     shown.Str() + "\"";
  if (writer) {
    line += "; a program still writes it, so it is kept for the next run";
  } else {
    DropReplacedLog(platform, &name);
  }
  PrintNote(run, line + ".");
}

}  // namespace

void FinishEarlierCarry(session::Run& run, Workspace& workspace, const Text& file,
                        const Text& shown) {
  dos::Platform& platform = run.platform();
  // Without the log's lock (the run may not create files beside the log) nothing is carried:
  // the carry needs the log to itself, and the earlier run's files could not be removed.
  if (workspace.log_lock_missing() != 0) return;
  std::string log_file;
  if (!platform.ResolveLinks(file.View(), &log_file).ok()) return;
  const std::string_view directory = text::DirectoryPart(log_file);
  std::vector<std::string> names;
  if (!platform.ListNames(directory, &names).ok()) return;
  const std::string_view log_name = std::string_view(log_file).substr(directory.size());
  for (const std::string& entry : names) {
    const CarryState state = CarryStateOf(entry, log_name);
    if (state.carried < 0) continue;
    FinishOne(run, workspace, std::string(directory) + entry, state, log_file, shown);
  }
}

}  // namespace zavo::logops
