/*
 * Scans the written text once, from left to right, and throws at the first stray CR or LF when the
 * host's line end is longer.
 */
#include "support/console_text.h"

#include <stdexcept>
#include <string>

#include "runtime/console.h"

namespace zavo::testing {

std::string ConsoleText(const std::string& written) {
  constexpr std::string_view kLineEnd = dos::Console::kLineEnd;
  if (kLineEnd == "\n") return written;
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written.compare(i, kLineEnd.size(), kLineEnd) == 0) {
      text.push_back('\n');
      // The loop's ++i adds the last step, so CR LF moves on two bytes.
      i += kLineEnd.size() - 1;
    } else if (written[i] == '\n' || written[i] == '\r') {
      throw std::runtime_error("a line end other than the host's at byte " + std::to_string(i) +
                               " of: " + written);
    } else {
      text.push_back(written[i]);
    }
  }
  return text;
}

}  // namespace zavo::testing
