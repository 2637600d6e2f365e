// Finding the end of a text line: the first CR, LF or Ctrl-Z. This runs once per line of every
// pass over a log, so it looks at sixteen bytes per step: with the processor's vector compares
// where the target has them (every x86-64 does), with two machine words otherwise. The word
// form is built everywhere, so that the tests hold both forms to the same results. Also the test
// for a run of end-of-file marks, which ends a text file wherever it is read or appended to.
#ifndef ZAVO_RUNTIME_LINE_END_SCAN_H_
#define ZAVO_RUNTIME_LINE_END_SCAN_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zavo::dos {

constexpr unsigned char kEndOfFileMark = 0x1A;

constexpr bool IsLineEnd(char c) {
  return c == '\r' || c == '\n' || static_cast<unsigned char>(c) == kEndOfFileMark;
}

// Whether `bytes` holds nothing but Ctrl-Z bytes (also when it is empty).
inline bool OnlyEndOfFileMarks(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) == kEndOfFileMark; });
}

namespace line_end_scan_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

inline std::uint64_t LoadWord(const char* data) {
  std::uint64_t word;
  std::memcpy(&word, data, sizeof word);
  return word;
}

// The high bit of every byte below 20h (where the three line ends lie) is set; a borrow may also
// flag bytes after a flagged one, never before it, so the first flagged byte is a true one.
inline std::uint64_t BytesBelowBlank(std::uint64_t word) {
  return (word - kOnes * 0x20) & ~word & kHighBits;
}

inline std::size_t FirstFlaggedByte(std::uint64_t flags) {
  const int bit = std::endian::native == std::endian::little ? std::countr_zero(flags)
                                                             : std::countl_zero(flags);
  return static_cast<std::size_t>(bit / 8);
}

inline std::size_t FindLineEndInTail(const char* data, std::size_t index, std::size_t size) {
  for (; index < size; ++index) {
    if (IsLineEnd(data[index])) return index;
  }
  return size;
}

}  // namespace line_end_scan_detail

// The index of the first CR, LF or Ctrl-Z among the `size` bytes at `data`, or `size` when there
// is none, two machine words at a time. Two words whose bytes are all 20h or above are passed
// at once; otherwise the first byte below 20h is the candidate, and another control character
// there means looking on after it.
inline std::size_t FindLineEndByWords(const char* data, std::size_t size) {
  using namespace line_end_scan_detail;
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  std::size_t index = 0;
  while (index + 2 * kWord <= size) {
    const std::uint64_t first = BytesBelowBlank(LoadWord(data + index));
    const std::uint64_t second = BytesBelowBlank(LoadWord(data + index + kWord));
    if ((first | second) == 0) {
      index += 2 * kWord;
      continue;
    }
    const std::size_t candidate =
        first != 0 ? index + FirstFlaggedByte(first) : index + kWord + FirstFlaggedByte(second);
    if (IsLineEnd(data[candidate])) return candidate;
    index = candidate + 1;
  }
  return FindLineEndInTail(data, index, size);
}

#if defined(__SSE2__)
// The same with vector compares: sixteen bytes against each of the three line ends at once.
inline std::size_t FindLineEndByVectors(const char* data, std::size_t size) {
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i end_mark = _mm_set1_epi8(static_cast<char>(kEndOfFileMark));
  constexpr std::size_t kBlock = sizeof(__m128i);
  std::size_t index = 0;
  for (; index + kBlock <= size; index += kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
    const __m128i ends = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, carriage_return), _mm_cmpeq_epi8(block, line_feed)),
        _mm_cmpeq_epi8(block, end_mark));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (mask != 0) return index + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return line_end_scan_detail::FindLineEndInTail(data, index, size);
}
#endif

inline std::size_t FindLineEnd(const char* data, std::size_t size) {
#if defined(__SSE2__)
  return FindLineEndByVectors(data, size);
#else
  return FindLineEndByWords(data, size);
#endif
}

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_LINE_END_SCAN_H_
