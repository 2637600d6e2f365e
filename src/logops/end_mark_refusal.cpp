// The end-of-file mark refusal.
#include "logops/end_mark_refusal.h"

#include <string>

#include "driver/messages.h"

namespace zavo::logops {

void RefuseTextAfterEndMarkAt(driver::Run& run, std::string_view log_path, std::int64_t offset) {
  run.EndOpenLine();
  run.PrintLine(std::string(driver::kErrorPrefix) + "caller log \"" + std::string(log_path) +
                "\" holds text after an end-of-file mark (Ctrl-Z) at byte " +
                std::to_string(offset) + ". Nothing done.");
  // The failure must be set before FinishRun, which does not come back; the open console line was
  // ended first so that the message starts on its own line.
  run.SetFailed();
  run.FinishRun();
}

}  // namespace zavo::logops
