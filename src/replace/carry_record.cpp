// The second name of the replaced caller log, which records how far the carry has come.
#include "replace/carry_record.h"

#include <cerrno>

#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

constexpr std::string_view kStem = "ZAVOREC.";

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

}  // namespace

CarryState CarryStateOf(std::string_view entry, std::string_view log_name) {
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

void RecordCarry(session::Run& run, RecordName* name, const CarryState& state) {
  const std::string_view directory = text::DirectoryPart(name->name);
  const std::string_view entry = std::string_view(name->name).substr(directory.size());
  const std::string log_file =
      std::string(directory) + std::string(entry.substr(entry.find('.', kStem.size()) + 1));
  std::string moved = NameFor(log_file, state);
  if (moved == name->name) return;
  const std::string before = name->name;
  run.Must(MoveRecord(run.platform(), name, std::move(moved)), dos::IoDirection::kOther, "rename",
           before);
}

void KeepReplacedLog(dos::Platform& platform, dos::FileId directory, std::string_view log_file,
                     dos::FileId log, std::int64_t carried, RecordName* name) {
  std::string made = NameFor(log_file, {carried});
  *name = RecordName{};
  if (!platform.LinkAt(directory, log_file, made).ok()) return;
  // The link is made by the log's name: it must be the run's file that got the second name.
  if (!TakeRecord(platform, directory, made, log, name)) {
    (void)platform.RemoveAt(directory, made);
  }
}

void NoteRound(session::Run& run, RecordName* name, std::int64_t carried, std::int64_t round_end,
               std::int64_t log_end) {
  if (name == nullptr || name->empty()) return;
  RecordCarry(run, name, {carried, round_end, log_end});
  // On disk before the round's bytes can be: after a power cut the name never claims less.
  run.Must(run.platform().SyncDirectoryOf(name->name), dos::IoDirection::kWrite,
           "flush directory of", name->name);
}

void NoteCarried(session::Run& run, RecordName* name, std::int64_t carried) {
  if (name == nullptr || name->empty()) return;
  RecordCarry(run, name, {carried});
}

void DropReplacedLog(dos::Platform& platform, RecordName* name) { DropRecord(platform, name); }

}  // namespace zavo::logops
