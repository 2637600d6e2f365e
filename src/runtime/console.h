// Console: the text channel on standard output.
//
// Lines end with the host's line end (LF on POSIX, CR LF on Windows). On a terminal what is
// written reaches the screen within kTerminalDelayMillis: a line end is written at once, and
// the progress dots of a fast pass are gathered for at most that long instead of costing a
// system call each, and never across a call that may block (FlushBeforeBlocking, which
// OutputFirstPlatform calls). Into a file or a pipe the bytes are gathered in large blocks,
// exactly as written. Flush() runs before a child program starts, before a long flush to disk
// and before the run ends.
#ifndef ZAVO_RUNTIME_CONSOLE_H_
#define ZAVO_RUNTIME_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dos/platform.h"

namespace zavo::dos {

class Console {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;
#ifdef _WIN32
  static constexpr std::string_view kLineEnd = "\r\n";
#else
  static constexpr std::string_view kLineEnd = "\n";
#endif
  static constexpr std::int64_t kTerminalDelayMillis = 50;

  explicit Console(Platform& platform);

  Status Write(std::string_view text);
  Status WriteLine(std::string_view text);
  Status EndLine() { return Write(kLineEnd); }
  Status Flush();
  // Before a call that may block (a read, a write, a flush to disk): writes out what a terminal
  // still gathers, so that nothing waits behind a slow disk. A failure is kept, and the next
  // Write or Flush returns it.
  void FlushBeforeBlocking() {
    if (terminal_ && used_ > 0 && held_failure_.ok()) held_failure_ = Flush();
  }
  // True when the last character written was not a line end (an open progress line).
  bool LineOpen() const { return line_open_; }

 private:
  Platform& platform_;
  const bool terminal_;
  std::int64_t pending_since_ = 0;  // when the oldest unwritten byte on a terminal was written
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool line_open_ = false;
  Status held_failure_;  // a failure of FlushBeforeBlocking, not yet returned
};

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_CONSOLE_H_
