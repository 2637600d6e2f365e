// The pre-flight check: the log can be measured, holds five lines, and fits one and a half times
// into the free space of the current directory.
#include "driver/check_log.h"

#include <string>

#include "dos/text_channel.h"
#include "driver/messages.h"
#include "logops/log_line.h"

namespace zavo::driver {
namespace {

// Leaves by exception: FinishRun goes through End, which throws RunEnd, so the tests in CheckLog
// need no return after this call.
[[noreturn]] void GiveUp(Run& run, std::string_view line) {
  run.PrintLine(line);
  run.SetFailed();
  run.FinishRun();
}

}  // namespace

void CheckLog(Run& run) {
  run.free_space_bytes = 0;
  run.log_size_bytes = 0;
  run.log_line_count = 0;
  run.out_of_sync = false;
  const Text path = run.caller_log_path;

  dos::TextChannel log(run.platform());
  run.Must(log.OpenRead(run.caller_log_file.View()), dos::IoDirection::kOther, "open", path.View());
  run.log_size_bytes = log.TextFileLength();
  run.Must(log.Close(), dos::IoDirection::kOther, "close", path.View());

  // A length of -1 means the log could not be measured, so it must be caught before the arithmetic
  // below. The log is already closed here, and no test that ends the run leaves it open.
  if (run.log_size_bytes == -1) {
    GiveUp(run, std::string(kErrorPrefix) + "could not access caller log \"" + path.Str() +
                    "\". Nothing done.");
  }
  if (!run.platform().FreeSpace(&run.free_space_bytes).ok() || run.free_space_bytes < 0) {
    run.free_space_bytes = -1;
    GiveUp(run, std::string(kErrorPrefix) + "problem checking free space on current drive.");
  }
  // The halving drops an odd byte: a log of 641 bytes needs 320 + 641 = 961.
  const std::int64_t needed_free_bytes = run.log_size_bytes / 2 + run.log_size_bytes;
  run.log_line_count = run.log_size_bytes / logops::kLogRecordSize;
  // An empty log ends here too, with a count of 0. The division above counts whole records only:
  // with 64-byte records, 330 bytes give 5 lines and pass, and the 10 bytes left over set
  // out_of_sync below.
  if (run.log_line_count < 5) {
    GiveUp(run, std::string(kWarningPrefix) + "caller log is too small to maintain. Nothing done.");
  }
  if (run.free_space_bytes < needed_free_bytes) {
    GiveUp(run, std::string(kErrorPrefix) +
                    "insufficent drive space for temporary log file. Nothing done.");
  }
  if (run.log_size_bytes % logops::kLogRecordSize != 0) {
    run.PrintLine("Warning: log file appears out of sync (62 char per line).");
    run.out_of_sync = true;
  }
}

}  // namespace zavo::driver
