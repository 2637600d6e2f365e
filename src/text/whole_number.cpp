// Reading a whole number: the value builds up digit by digit in 32 unsigned bits, and a digit
// that would take it past its limits is refused where it stands.
#include "text/whole_number.h"

#include <cstddef>

#include "text/short_string.h"

namespace zavo::text {
namespace {

constexpr int kNotADigit = -1;

int DigitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexadecimal) return kNotADigit;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return kNotADigit;
}

// Decimal limits of the 32-bit register: a digit may not arrive at or above the first, nor
// bring the value to the second, which keeps the value within 31 bits.
constexpr std::uint32_t kDecimalShiftLimit = 0x10000000;
constexpr std::uint32_t kDecimalValueLimit = 0x80000000;
// A hexadecimal digit may not arrive while any of these bits is set: the shift would lose it.
constexpr std::uint32_t kHexShiftOutBits = 0xF0000000;

}  // namespace

bool ParseWholeNumber(std::string_view text, std::int64_t& number) {
  const Text copy(text);
  std::string_view trimmed = copy.View();
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);

  std::size_t index = 0;
  const auto fail_here = [&number, &index] {
    number = static_cast<std::int64_t>(index + 1);
    return false;
  };

  while (index < trimmed.size() && trimmed[index] == ' ') ++index;
  bool negative = false;
  if (index < trimmed.size() && (trimmed[index] == '+' || trimmed[index] == '-')) {
    negative = trimmed[index] == '-';
    ++index;
  }
  bool hexadecimal = false;
  if (index < trimmed.size() && trimmed[index] == '$') {
    hexadecimal = true;
    ++index;
  }
  if (index == trimmed.size()) return fail_here();

  std::uint32_t value = 0;
  for (; index < trimmed.size(); ++index) {
    const int digit = DigitValue(trimmed[index], hexadecimal);
    if (digit == kNotADigit) return fail_here();
    if (hexadecimal) {
      if ((value & kHexShiftOutBits) != 0) return fail_here();
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    } else {
      if (value >= kDecimalShiftLimit) return fail_here();
      value = value * 10 + static_cast<std::uint32_t>(digit);
      if (value >= kDecimalValueLimit) return fail_here();
    }
  }
  number = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  return true;
}

bool ParseWholeNumber(std::string_view text, std::int16_t& number) {
  std::int64_t read = 0;
  const bool ok = ParseWholeNumber(text, read);
  // The low 16 bits of the 32-bit register, which holds a negated value in two's complement.
  number = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(ok ? static_cast<std::uint32_t>(read) : read));
  return ok;
}

}  // namespace zavo::text
