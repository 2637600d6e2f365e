// Upper-casing in code page 437: the ASCII letters plus the accented letters of 81h..A7h.
//
// Accented small letters that have a capital in the code page map to that capital (ä -> Ä);
// the others lose their accent and become the plain ASCII capital (à -> A). Every other code,
// among them Ç (80h) and everything from A8h up, is its own upper case.
#ifndef ZAVO_TEXT_UPPER_CASE_H_
#define ZAVO_TEXT_UPPER_CASE_H_

#include <cstddef>

#include "text/short_string.h"

namespace zavo::text {

// The upper-case form of one character.
char UpperChar(char c);

// The text with every character passed through UpperChar; same length, same capacity.
template <std::size_t N>
ShortString<N> UpperText(const ShortString<N>& text) {
  ShortString<N> result = text;
  for (std::size_t i = 0; i < result.Size(); ++i) result[i] = UpperChar(result[i]);
  return result;
}

}  // namespace zavo::text

#endif  // ZAVO_TEXT_UPPER_CASE_H_
