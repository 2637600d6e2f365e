// The dispatch table, in priority order, and what each operation takes from the parameters.
#include "driver/operations.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "ops/append_entry.h"
#include "ops/fix_log.h"
#include "ops/purge_or_move.h"
#include "ops/split_log.h"

namespace zavo::driver {
namespace {

using session::Outcome;

// The parameter after the switch at `index` (0 for parameter 3), when it was given.
std::optional<std::string_view> Word(const OperationCall& call, std::size_t index) {
  // A missing parameter comes back as nullopt, which keeps it apart from one given as an empty
  // string. The view points into the caller's strings, so it must not outlive call.words.
  if (index >= call.words.size()) return std::nullopt;
  return call.words[index];
}

Outcome PurgeOrMove(session::Run& run, logops::Workspace& workspace, const OperationCall& call,
                    logops::OldEntries old_entries) {
  return logops::PurgeOrMoveEntries(
      run, workspace, call.log,
      {.old_entries = old_entries, .days_old = Word(call, 0), .move_command_file = Word(call, 1)});
}

// Order is priority, because ChooseOperation takes the first match: "/MOVE/PURGE" runs the purge,
// wherever the switches stand in the parameter. The lambdas capture nothing, which lets them
// convert to the plain function pointer in Operation.
constexpr std::array kOperations = {
    Operation{.switch_text = "/FIX",
              .needs_log_in_step = true,
              .action =
                  [](session::Run& run, logops::Workspace& workspace, const OperationCall& call) {
                    return logops::FixLog(run, workspace, call.log);
                  }},
    Operation{.switch_text = "/APPEND",
              .needs_log_in_step = false,
              .action =
                  [](session::Run& run, logops::Workspace& workspace, const OperationCall& call) {
                    // Gets every word after the switch, where purge and move take at most two and
                    // the other operations take none.
                    return logops::AppendEntry(run, workspace, call.log, call.words);
                  }},
    Operation{.switch_text = "/SPLIT",
              .needs_log_in_step = false,
              .action =
                  [](session::Run& run, logops::Workspace& workspace, const OperationCall& call) {
                    return logops::SplitLog(run, workspace, call.log);
                  }},
    Operation{.switch_text = "/PURGE",
              .needs_log_in_step = false,
              .action =
                  [](session::Run& run, logops::Workspace& workspace, const OperationCall& call) {
                    return PurgeOrMove(run, workspace, call, logops::OldEntries::kPurge);
                  }},
    Operation{.switch_text = "/MOVE",
              .needs_log_in_step = false,
              .action =
                  [](session::Run& run, logops::Workspace& workspace, const OperationCall& call) {
                    return PurgeOrMove(run, workspace, call, logops::OldEntries::kMove);
                  }},
};

}  // namespace

// The pointer returned leads into the constant table, so it stays valid for the whole program and
// the caller does not own it.
const Operation* ChooseOperation(const Text& switches, bool out_of_sync) {
  for (const Operation& operation : kOperations) {
    // Skipping goes on to the later entries: with the log out of step, "/FIX/SPLIT" runs the
    // split, while "/FIX" alone finds nothing and yields nullptr.
    if (operation.needs_log_in_step && out_of_sync) continue;
    // A substring test, so "/FIXED" also selects "/FIX". The table holds upper-case texts, and a
    // lower-case switch would not match.
    if (switches.Contains(operation.switch_text)) return &operation;
  }
  return nullptr;
}

}  // namespace zavo::driver
