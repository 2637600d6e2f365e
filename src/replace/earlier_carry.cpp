// Finishing the carry of an earlier run that ended before it was done.
#include "replace/earlier_carry.h"

#include <string>
#include <vector>

#include "log/notes.h"
#include "replace/carry_over.h"
#include "replace/carry_record.h"
#include "runtime/read_full.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

// Whether the stretch of the old log (open on `old_log`) that the round of `state` wrote is in
// the log `log_file` after `state.log_end`. The round appended it in one write, whole, at the
// log's end as it then was: at log_end or, when other programs appended meanwhile, after it.
bool RoundReachedLog(session::Run& run, dos::FileId old_log, const CarryState& state,
                     std::string_view log_file) {
  dos::Platform& platform = run.platform();
  std::string stretch;
  run.Must(ReadAt(platform, old_log, state.carried,
                  static_cast<std::size_t>(state.round_end - state.carried), &stretch),
           dos::IoDirection::kRead, "read", log_file);
  if (stretch.empty()) return true;
  dos::FileId log = -1;
  run.Must(platform.Open(log_file, dos::OpenMode::kRead, &log), dos::IoDirection::kOther, "open",
           log_file);
  run.HoldHandle(log);
  // The log from log_end on, a buffer at a time; what is kept of the buffers before is just
  // too short to hold the stretch, so that a stretch across two buffers is found too.
  std::string seen;
  std::string bytes;
  bool found = false;
  for (std::int64_t offset = state.log_end; !found;) {
    run.Must(ReadAt(platform, log, offset, kLongestRound, &bytes), dos::IoDirection::kRead, "read",
             log_file);
    seen += bytes;
    found = seen.find(stretch) != std::string::npos;
    if (bytes.size() < kLongestRound) break;
    offset += static_cast<std::int64_t>(bytes.size());
    if (seen.size() >= stretch.size()) seen.erase(0, seen.size() - stretch.size() + 1);
  }
  run.CloseHeldHandle(log);
  return found;
}

// Carries the rest of the earlier run's file `name` (as `state` records) onto the log `log_file`.
void FinishOne(session::Run& run, std::string name, const CarryState& state,
               std::string_view log_file, std::string_view shown) {
  dos::Platform& platform = run.platform();
  dos::FileInfo kept;
  dos::FileInfo log;
  std::string target;
  if (!platform.StatPath(name, &kept).ok() || !platform.StatPath(log_file, &log).ok() ||
      !platform.ResolveLinks(name, &target).ok()) {
    return;
  }
  // Only what a run left: the old log itself, under its own name, with the log's owner; a link
  // that another user planted to some other file is neither read nor removed.
  if (target != name || kept.kind != dos::FileKind::kRegular || kept.owner != log.owner) return;
  if (SameFile(kept, log)) {
    // That run ended between the second name and the rename: nothing to carry.
    DropReplacedLog(platform, &name);
    return;
  }
  dos::FileId old_log = -1;
  run.Must(platform.Open(name, dos::OpenMode::kRead, &old_log), dos::IoDirection::kOther, "open",
           name);
  run.HoldHandle(old_log);
  const std::string found = name;
  std::int64_t carried = state.carried;
  // That run ended during a round: the round counts as carried when its stretch is in the log.
  if (state.round_end >= 0 && RoundReachedLog(run, old_log, state, log_file)) {
    carried = state.round_end;
  }
  NoteCarried(run, &name, carried);
  bool writer = false;
  run.Must(platform.FindWriters(old_log, &writer), dos::IoDirection::kOther, "look for writers of",
           name);
  CarryOverAppended(run, old_log, &carried, log_file, !writer, -1, &name);
  run.CloseHeldHandle(old_log);
  std::string line = "records left in \"" + (writer ? name : found) +
                     "\" by an earlier run that ended early were carried onto caller log \"" +
                     std::string(shown) + "\"";
  if (writer) {
    line += "; a program still writes it, so it is kept for the next run";
  } else {
    DropReplacedLog(platform, &name);
  }
  PrintNote(run, line + ".");
}

}  // namespace

void FinishEarlierCarry(session::Run& run, std::string_view file, std::string_view shown) {
  dos::Platform& platform = run.platform();
  std::string log_file;
  if (!platform.ResolveLinks(file, &log_file).ok()) return;
  const std::string_view directory = text::DirectoryPart(log_file);
  std::vector<std::string> names;
  if (!platform.ListNames(directory, &names).ok()) return;
  const std::string_view log_name = std::string_view(log_file).substr(directory.size());
  for (const std::string& entry : names) {
    const CarryState state = CarryStateOf(entry, log_name);
    if (state.carried >= 0) FinishOne(run, std::string(directory) + entry, state, log_file, shown);
  }
}

}  // namespace zavo::logops
