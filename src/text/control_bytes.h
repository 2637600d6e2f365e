// Control bytes shown as text: a byte below 32 or DEL (127) that came from a file or another
// process would drive the terminal or the mail reader of whoever reads ZAVO's output. Shown in
// caret form instead: "^[" for ESC (27), "^G" for BEL (7), "^@" for 0, "^?" for DEL. Every
// other byte, '^' among them, stays as it is.
#ifndef ZAVO_TEXT_CONTROL_BYTES_H_
#define ZAVO_TEXT_CONTROL_BYTES_H_

#include <string>
#include <string_view>

namespace zavo::text {

enum class LineBytes {
  kEscape,  // tab, CR and LF are escaped too: the text goes into one line (a note)
  kKeep,    // tab, CR and LF stay: the text is relayed output with lines of its own
};

// `text` with its control bytes in caret form.
std::string EscapeControlBytes(std::string_view text, LineBytes line_bytes = LineBytes::kEscape);

}  // namespace zavo::text

#endif  // ZAVO_TEXT_CONTROL_BYTES_H_
