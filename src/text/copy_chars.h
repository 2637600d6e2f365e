// Copying a short run of characters (a line: at most a few hundred bytes) in sixteen-byte
// blocks. Compilers tend to expand a copy of a small but unknown size into a string-move
// instruction whose start-up cost exceeds the copy itself, and every line of a log pass goes
// through this copy.
#ifndef ZAVO_TEXT_COPY_CHARS_H_
#define ZAVO_TEXT_COPY_CHARS_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace zavo::text {

// Copies `size` characters from `from` to `to`; the two ranges do not overlap.
constexpr void CopyChars(char* to, const char* from, std::size_t size) {
  if (std::is_constant_evaluated()) {
    std::copy_n(from, size, to);
    return;
  }
  constexpr std::size_t kBlock = 16;
  if (size >= kBlock) {
    // Whole blocks, then one last block that ends at the last character (it may overlap the
    // one before it).
    for (std::size_t done = 0; done + kBlock < size; done += kBlock) {
      std::memcpy(to + done, from + done, kBlock);
    }
    std::memcpy(to + size - kBlock, from + size - kBlock, kBlock);
    return;
  }
  if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
}

}  // namespace zavo::text

#endif  // ZAVO_TEXT_COPY_CHARS_H_
