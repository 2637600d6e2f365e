// The dispatch table, in priority order.
#include "driver/operations.h"

#include <array>

#include "logops/append_entry.h"
#include "logops/fix_log.h"
#include "logops/purge_or_move.h"
#include "logops/split_log.h"

namespace zavo::driver {
namespace {

constexpr std::array kOperations = {
    Operation{"/FIX", true, false, logops::FixLog},
    Operation{"/APPEND", false, false, logops::AppendEntry},
    Operation{"/SPLIT", false, false, logops::SplitLog},
    Operation{"/PURGE", false, false, logops::PurgeOrMoveEntries},
    Operation{"/MOVE", false, true, logops::PurgeOrMoveEntries},
};

}  // namespace

const Operation* ChooseOperation(const Text& switches, bool out_of_sync) {
  for (const Operation& operation : kOperations) {
    if (operation.needs_log_in_step && out_of_sync) continue;
    if (switches.Contains(operation.switch_text)) return &operation;
  }
  return nullptr;
}

}  // namespace zavo::driver
