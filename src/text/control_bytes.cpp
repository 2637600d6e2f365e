// Caret form of control bytes.
#include "text/control_bytes.h"

namespace zavo::text {
namespace {

constexpr unsigned char kDelete = 127;
constexpr unsigned char kCaretOffset = 64;  // 0 becomes '@', 27 '[', 127 '?' (modulo 128)

bool Kept(unsigned char c, LineBytes line_bytes) {
  return line_bytes == LineBytes::kKeep && (c == '\t' || c == '\r' || c == '\n');
}

}  // namespace

std::string EscapeControlBytes(std::string_view text, LineBytes line_bytes) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 32 && byte != kDelete) || Kept(byte, line_bytes)) {
      shown.push_back(c);
      continue;
    }
    shown.push_back('^');
    shown.push_back(static_cast<char>((byte + kCaretOffset) & 0x7F));
  }
  return shown;
}

}  // namespace zavo::text
