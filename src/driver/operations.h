// The operation table: which switch runs which operation, first match wins.
#ifndef ZAVO_DRIVER_OPERATIONS_H_
#define ZAVO_DRIVER_OPERATIONS_H_

#include "driver/run.h"
#include "text/short_string.h"

namespace zavo::driver {

struct Operation {
  const char* switch_text;  // matches anywhere in the switch parameter
  bool needs_log_in_step;   // passed over while the log is still out of step
  bool move_mode;           // sets MoveMode before the call
  void (*action)(Run& run);
};

// The first operation whose switch occurs in `switches` (upper-cased), or nullptr.
const Operation* ChooseOperation(const Text& switches, bool out_of_sync);

}  // namespace zavo::driver

#endif  // ZAVO_DRIVER_OPERATIONS_H_
