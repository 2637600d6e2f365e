// The dispatch table, in priority order.
#include "driver/operations.h"

#include <array>

#include "logops/fix_log.h"

namespace zavo::driver {
namespace {

constexpr std::array kOperations = {
    Operation{"/FIX", true, false, logops::FixLog},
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
