// The second name of the replaced caller log, and the carry that a later run finishes.
#include "logops/replaced_log.h"

#include <cerrno>
#include <vector>

#include "logops/file_placement.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

constexpr std::string_view kStem = "ZAVOREC.";
// No round of the carry writes more than this (the carry's buffer); the search reads as much.
constexpr std::size_t kLongestRound = 256 * 1024;

// What a second name records: how much of the old log the new log holds (`carried`) and, while a
// round of the carry is under way, the stretch it writes (from `carried` to `round_end`) and the
// new log's size just before (`log_end`); round_end is -1 between rounds.
struct CarryState {
  std::int64_t carried = -1;
  std::int64_t round_end = -1;
  std::int64_t log_end = -1;
};

// The second name, beside `log_file`, that records `state`: ZAVOREC.<carried>.<log's name>, or
// ZAVOREC.<carried>-<round_end>-<log_end>.<log's name> during a round.
std::string NameFor(std::string_view log_file, const CarryState& state) {
  const std::string_view directory = text::DirectoryPart(log_file);
  std::string numbers = std::to_string(state.carried);
  if (state.round_end >= 0) {
    numbers.append(1, '-').append(std::to_string(state.round_end));
    numbers.append(1, '-').append(std::to_string(state.log_end));
  }
  return std::string(directory) + std::string(kStem) + numbers + "." +
         std::string(log_file.substr(directory.size()));
}

// The number that `digits` spells (at most 18 digits); -1 for anything else.
std::int64_t NumberOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return -1;
  std::int64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// What the entry `entry` records for the log named `log_name`; carried is -1 for another entry.
CarryState StateOf(std::string_view entry, std::string_view log_name) {
  if (!entry.starts_with(kStem)) return {};
  entry.remove_prefix(kStem.size());
  const std::size_t dot = entry.find('.');
  if (dot == std::string_view::npos || entry.substr(dot + 1) != log_name) return {};
  const std::string_view numbers = entry.substr(0, dot);
  const std::size_t first = numbers.find('-');
  if (first == std::string_view::npos) return {NumberOf(numbers)};
  const std::size_t second = numbers.find('-', first + 1);
  if (second == std::string_view::npos) return {};
  const CarryState state{NumberOf(numbers.substr(0, first)),
                         NumberOf(numbers.substr(first + 1, second - first - 1)),
                         NumberOf(numbers.substr(second + 1))};
  if (state.carried < 0 || state.round_end < state.carried || state.log_end < 0 ||
      state.round_end - state.carried > static_cast<std::int64_t>(kLongestRound)) {
    return {};
  }
  return state;
}

// Moves the second name *name on to the one that records `state`. A failure ends the run with
// the fatal line.
void Record(session::Run& run, std::string* name, const CarryState& state) {
  const std::string_view directory = text::DirectoryPart(*name);
  const std::string_view entry = std::string_view(*name).substr(directory.size());
  const std::string log_file =
      std::string(directory) + std::string(entry.substr(entry.find('.', kStem.size()) + 1));
  const std::string moved = NameFor(log_file, state);
  if (moved == *name) return;
  run.Must(run.platform().Rename(*name, moved, dos::RenameMode::kNoReplace),
           dos::IoDirection::kOther, "rename", *name);
  *name = moved;
}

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
  Record(run, &name, {carried});
  bool writer = false;
  run.Must(platform.FindWriters(old_log, &writer), dos::IoDirection::kOther, "look for writers of",
           name);
  CarryOverAppended(run, old_log, &carried, log_file, !writer, -1, &name);
  run.CloseHeldHandle(old_log);
  std::string line = "Note: records left in \"" + (writer ? name : found) +
                     "\" by an earlier run that ended early were carried onto caller log \"" +
                     std::string(shown) + "\"";
  if (writer) {
    line += "; a program still writes it, so it is kept for the next run";
  } else {
    DropReplacedLog(platform, &name);
  }
  run.PrintLine(line + ".");
}

}  // namespace

void KeepReplacedLog(dos::Platform& platform, std::string_view log_file, std::int64_t carried,
                     std::string* name) {
  *name = NameFor(log_file, {carried});
  if (!platform.Link(log_file, *name).ok()) name->clear();
}

void NoteRound(session::Run& run, std::string* name, std::int64_t carried, std::int64_t round_end,
               dos::FileId log) {
  if (name == nullptr || name->empty()) return;
  dos::FileInfo info;
  run.Must(run.platform().StatHandle(log, &info), dos::IoDirection::kOther, "stat", *name);
  Record(run, name, {carried, round_end, info.size});
  // On disk before the round's bytes can be: after a power cut the name never claims less.
  run.Must(run.platform().SyncDirectoryOf(*name), dos::IoDirection::kWrite, "flush directory of",
           *name);
}

void NoteCarried(session::Run& run, std::string* name, std::int64_t carried) {
  if (name == nullptr || name->empty()) return;
  Record(run, name, {carried});
}

void DropReplacedLog(dos::Platform& platform, std::string* name) {
  if (name->empty()) return;
  (void)platform.Remove(*name);
  name->clear();
}

void FinishEarlierCarry(session::Run& run, std::string_view file, std::string_view shown) {
  dos::Platform& platform = run.platform();
  std::string log_file;
  if (!platform.ResolveLinks(file, &log_file).ok()) return;
  const std::string_view directory = text::DirectoryPart(log_file);
  std::vector<std::string> names;
  if (!platform.ListNames(directory, &names).ok()) return;
  const std::string_view log_name = std::string_view(log_file).substr(directory.size());
  for (const std::string& entry : names) {
    const CarryState state = StateOf(entry, log_name);
    if (state.carried >= 0) FinishOne(run, std::string(directory) + entry, state, log_file, shown);
  }
}

}  // namespace zavo::logops
