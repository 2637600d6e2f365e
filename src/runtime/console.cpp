// Standard output with the host's line end.
#include "runtime/console.h"

#include <cstring>

namespace zavo::dos {

Console::Console(Platform& platform)
    : platform_(platform),
      terminal_(platform.ConsoleIsTerminal()),
      buffer_(new char[kBufferSize]) {}

Status Console::Write(std::string_view text) {
  if (!held_failure_.ok()) return held_failure_;
  if (text.empty()) return Status::Ok();
  line_open_ = text.back() != kLineEnd.back();
  if (text.size() > kBufferSize - used_) {
    if (Status s = Flush(); !s.ok()) return s;
    if (text.size() >= kBufferSize) return platform_.WriteConsole(text);
  }
  const bool gathering = used_ > 0;
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
  if (!terminal_) return Status::Ok();
  if (!line_open_) return Flush();
  // One clock reading per write: it starts the wait, or ends it after the delay.
  const std::int64_t now = platform_.MonotonicMillis();
  if (!gathering) pending_since_ = now;
  return now - pending_since_ >= kTerminalDelayMillis ? Flush() : Status::Ok();
}

Status Console::WriteLine(std::string_view text) {
  if (Status s = Write(text); !s.ok()) return s;
  return EndLine();
}

Status Console::Flush() {
  if (!held_failure_.ok()) return held_failure_;
  if (used_ == 0) return Status::Ok();
  const std::size_t size = used_;
  used_ = 0;
  return platform_.WriteConsole(std::string_view(buffer_.get(), size));
}

}  // namespace zavo::dos
