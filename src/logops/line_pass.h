// The step every streaming pass over the log repeats: the end test, one progress step, one line.
#ifndef ZAVO_LOGOPS_LINE_PASS_H_
#define ZAVO_LOGOPS_LINE_PASS_H_

#include <string_view>

#include "dos/text_channel.h"
#include "driver/run.h"
#include "logops/progress.h"

namespace zavo::logops {

// Reads the next line of `source` after one progress step; false at the end of the log. `line`
// views the line until the next read from `source`. The end test and the read are untested
// operations: a failure ends the run.
inline bool ReadNextLine(driver::Run& run, dos::TextChannel& source, Progress& progress,
                         std::string_view& line, std::string_view log_path) {
  bool at_end = false;
  run.Must(source.AtEnd(&at_end), dos::IoDirection::kRead, "read", log_path);
  if (at_end) return false;
  progress.Step();
  run.Must(source.ReadLine(&line), dos::IoDirection::kRead, "read", log_path);
  return true;
}

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_LINE_PASS_H_
