// Reading a signed whole number typed by the user, such as a day count on the command line.
#ifndef ZAVO_TEXT_WHOLE_NUMBER_H_
#define ZAVO_TEXT_WHOLE_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace zavo::text {

// Reads `text` (only its first 255 characters) as a whole number. Blanks (code 32 only, not
// tabs) are dropped from its end and skipped at its start; then comes an optional '+' or '-',
// and either '$' with hexadecimal digits (either case) or decimal digits. The value builds up
// in 32 unsigned bits: a decimal digit is refused when the value is already 10000000h or more,
// or when it would make the value reach 80000000h; a hexadecimal digit is refused when the
// shift would lose a set bit. A '-' negates the 32-bit value.
//
// On success returns true and stores the low 16 bits of the value as a signed number (so
// 40000 gives -25536: larger values wrap, they are not refused). On failure returns false and
// stores the 1-based position of the offending character, counted in the text after the
// trailing blanks are dropped (leading blanks included); when the text ends before a digit,
// the position is one past its end (the empty text gives 1, "-" gives 2).
[[nodiscard]] bool ParseWholeNumber(std::string_view text, std::int16_t& number);

// The same reading, with the value as read instead of its low 16 bits: the 32-bit register's
// value, negated when a '-' came first ("40000" gives 40000, "-5" gives -5, "$FFFFFFFF" gives
// 4294967295). On failure the position, as above.
[[nodiscard]] bool ParseWholeNumber(std::string_view text, std::int64_t& number);

}  // namespace zavo::text

#endif  // ZAVO_TEXT_WHOLE_NUMBER_H_
