// The refusals that protect a log's content.
#include "log/log_refusals.h"

#include <string>

#include "session/messages.h"
#include "text/control_bytes.h"

namespace zavo::logops {

using session::Outcome;

// The other refusals here end in this one, so prefix, escaping and closing words are added in one
// place. `message` must bring its own full stop, as only " Nothing done." follows it.
Outcome Refuse(session::Run& run, std::string_view message) {
  run.EndOpenLine();
  // The message may quote a name or a link's content: no control byte of it reaches the output.
  return run.Fail(std::string(session::kErrorPrefix)
                      .append(text::EscapeControlBytes(message))
                      .append(" Nothing done."));
}

// The offset is printed as counted from 0: a mark right after two whole 64-byte records is
// reported at byte 128.
Outcome RefuseTextAfterEndMarkAt(session::Run& run, std::string_view shown, std::int64_t offset) {
  return Refuse(run, "caller log \"" + std::string(shown) +
                         "\" holds text after an end-of-file mark (Ctrl-Z) at byte " +
                         std::to_string(offset) + ".");
}

Outcome RefuseTextAfterEndMark(session::Run& run, dos::LineReader& source, std::string_view shown) {
  // -1 stands for no such text, since 0 is a real offset: a mark in the log's first byte must
  // still be refused.
  std::int64_t offset = -1;
  run.Must(source.FindTextAfterEndMark(&offset), dos::IoDirection::kRead, "read", shown);
  if (offset >= 0) return RefuseTextAfterEndMarkAt(run, shown, offset);
  return Outcome::kGoOn;
}

// Tests no length itself: the caller decides, and `capacity` only fills in the message.
Outcome RefuseLongName(session::Run& run, std::string_view what, std::size_t capacity) {
  return Refuse(run,
                std::string(what) + " is longer than " + std::to_string(capacity) + " characters.");
}

Outcome RefuseChangedLog(session::Run& run, std::string_view shown) {
  return Refuse(run,
                "caller log \"" + std::string(shown) + "\" changed while it was being processed.");
}

}  // namespace zavo::logops
