// Caret form of the control bytes.
#include "text/control_escape.h"

namespace zavo::text {

std::string EscapeControls(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t' || byte == '\r' || byte == '\n' || (byte >= 0x20 && byte != 0x7F)) {
      shown.push_back(c);
      continue;
    }
    shown.push_back('^');
    shown.push_back(byte == 0x7F ? '?' : static_cast<char>(byte + 0x40));
  }
  return shown;
}

}  // namespace zavo::text
