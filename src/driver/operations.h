// The operation table: which switch runs which operation, first match wins.
#ifndef ZAVO_DRIVER_OPERATIONS_H_
#define ZAVO_DRIVER_OPERATIONS_H_

#include <span>
#include <string>
#include <string_view>

#include "log/check_log.h"
#include "replace/workspace.h"
#include "session/outcome.h"
#include "session/run.h"
#include "text/short_string.h"

namespace zavo::driver {

// What the driver hands the operation it chose.
struct OperationCall {
  const logops::LogFacts& log;         // the latest pre-flight check's facts
  std::span<const std::string> words;  // the parameters after the switch (3 and later)
};

struct Operation {
  std::string_view switch_text;  // matches anywhere in the switch parameter
  bool needs_log_in_step;        // passed over while the log is still out of step
  session::Outcome (*action)(session::Run& run, logops::Workspace& workspace,
                             const OperationCall& call);
};

// The first operation whose switch occurs in `switches` (upper-cased), or nullptr.
const Operation* ChooseOperation(const Text& switches, bool out_of_sync);

}  // namespace zavo::driver

#endif  // ZAVO_DRIVER_OPERATIONS_H_
