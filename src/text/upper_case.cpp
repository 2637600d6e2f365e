// Code page 437 upper case: one table for the accented letters, ASCII by arithmetic.
#include "text/upper_case.h"

#include <array>
#include <cstdint>

namespace zavo::text {
namespace {

constexpr unsigned char kFirstAccented = 0x81;
constexpr unsigned char kLastAccented = 0xA7;

// Upper case of 81h..A7h, indexed by code minus 81h.
constexpr std::array<unsigned char, kLastAccented - kFirstAccented + 1> kAccentedUpper = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45,  // 81..88: ü é â ä à å ç ê
    0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90,  // 89..90: ë è ï î ì Ä Å É
    0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59,  // 91..98: æ Æ ô ö ò û ù ÿ
    0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41,  // 99..A0: Ö Ü ¢ £ ¥ ₧ ƒ á
    0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,        // A1..A7: í ó ú ñ Ñ ª º
};

}  // namespace

char UpperChar(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 'a' && code <= 'z') return static_cast<char>(code - ('a' - 'A'));
  if (code >= kFirstAccented && code <= kLastAccented) {
    return static_cast<char>(kAccentedUpper[code - kFirstAccented]);
  }
  return c;
}

}  // namespace zavo::text
