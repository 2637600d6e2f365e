// Text helpers: pure operations on short strings shared by the whole program.
//
// Building a run of one character, filling out on the right, trimming, and giving a file name
// a new extension live here; this header also brings in upper-casing (upper_case.h) and number
// reading (whole_number.h), so a caller includes one header for the module. Every operation
// takes its arguments by value or const reference and returns a new text; a result longer than
// 255 characters is cut to its first 255. Character codes are compared as 0..255.
#ifndef ZAVO_TEXT_STRING_HELPERS_H_
#define ZAVO_TEXT_STRING_HELPERS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/short_string.h"
#include "text/upper_case.h"
#include "text/whole_number.h"

namespace zavo::text {

// `count` copies of `c`; the empty text for 0.
Text RepeatChar(char c, std::uint8_t count);

// `text` followed by copies of `fill` up to `width` characters. A text already as long as the
// width, or longer, comes back unchanged (it is not cut).
Text PadRightWith(const Text& text, char fill, std::uint8_t width);

// PadRightWith with the blank as fill.
Text PadRight(const Text& text, std::uint8_t width);

// `text` without its leading and trailing characters of code 0..32 (blanks, tabs, CR, LF and
// the other control characters). DEL and codes 128..255 stay.
Text TrimBlanks(const Text& text);

// `name` with `extension` (given without its dot) as its extension. When the name has an
// extension (a last dot with no '\' or '/' among the 64 characters after it) everything after
// that dot is replaced: "CALLER.LOG" -> "CALLER.2", "A.B.C" -> "A.B.X", "CALLER." -> "CALLER.1".
// Otherwise "." and the extension are appended: "C:\PCB.DIR\CALLER" -> "C:\PCB.DIR\CALLER.1".
// A separator further than 64 characters after the dot is not seen. ':' separates nothing.
Text ReplaceExtension(const Text& name, std::string_view extension);

// The length ReplaceExtension's result would have before the cut to 255 characters, so that a
// caller can refuse a name that does not fit instead of using a cut one.
std::size_t ReplacedExtensionSize(const Text& name, std::string_view extension);

// The directory part of a DOS-style name, with its trailing separator (/ or \; "" for a bare
// name), and the file-name part after it.
std::string_view DirectoryPart(std::string_view name);
std::string_view FileNamePart(std::string_view name);

}  // namespace zavo::text

#endif  // ZAVO_TEXT_STRING_HELPERS_H_
