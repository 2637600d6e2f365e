// Control bytes shown as text: another process's bytes on ZAVO's output cannot drive the
// terminal or the mail reader of whoever reads it.
#ifndef ZAVO_TEXT_CONTROL_ESCAPE_H_
#define ZAVO_TEXT_CONTROL_ESCAPE_H_

#include <string>
#include <string_view>

namespace zavo::text {

// `bytes` with every control byte but tab, CR and LF in caret form: 00h..1Fh as '^' and the
// byte plus 40h (ESC is "^[", NUL "^@"), DEL (7Fh) as "^?". Every other byte stays as it is.
// The escaping is per byte, so text cut anywhere escapes piece by piece as it would whole.
std::string EscapeControls(std::string_view bytes);

}  // namespace zavo::text

#endif  // ZAVO_TEXT_CONTROL_ESCAPE_H_
