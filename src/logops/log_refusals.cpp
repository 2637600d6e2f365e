// The refusals that protect a log's content.
#include "logops/log_refusals.h"

#include <string>

#include "driver/messages.h"

namespace zavo::logops {
namespace {

// The shared ending of the refusals here. The run is marked as failed before FinishRun, because
// nothing after that call is reached.
[[noreturn]] void Refuse(driver::Run& run, const std::string& message) {
  run.EndOpenLine();
  run.PrintLine(std::string(driver::kErrorPrefix) + message + " Nothing done.");
  run.SetFailed();
  run.FinishRun();
}

}  // namespace

void RefuseTextAfterEndMarkAt(driver::Run& run, std::string_view log_path, std::int64_t offset) {
  // The offset is printed as it is, counted from 0: a Ctrl-Z right after one 64-byte record is
  // reported at byte 64.
  Refuse(run, "caller log \"" + std::string(log_path) +
                  "\" holds text after an end-of-file mark (Ctrl-Z) at byte " +
                  std::to_string(offset) + ".");
}

void RefuseTextAfterEndMark(driver::Run& run, dos::TextChannel& source,
                            std::string_view log_path) {
  // A negative value means that nothing was found. 0 is a real position, a mark in the log's very
  // first byte, hence the test with >= below.
  std::int64_t offset = -1;
  run.Must(source.FindTextAfterEndMark(&offset), dos::IoDirection::kRead, "read", log_path);
  if (offset >= 0) RefuseTextAfterEndMarkAt(run, log_path, offset);
}

void RefuseLongName(driver::Run& run, std::string_view what, std::size_t capacity) {
  Refuse(run, std::string(what) + " is longer than " + std::to_string(capacity) + " characters.");
}

void RefuseChangedLog(driver::Run& run, std::string_view log_path) {
  Refuse(run, "caller log \"" + std::string(log_path) + "\" changed while it was being processed.");
}

void RefuseForeignTemporaryFile(driver::Run& run, std::string_view name) {
  // This must be cleared before Refuse, which does not return; the file under that name now
  // belongs to another program.
  run.may_remove_temporary_files = false;
  Refuse(run, "temporary file \"" + std::string(name) +
                  "\" was replaced by another program before it was put in place.");
}

}  // namespace zavo::logops
