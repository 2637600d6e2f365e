// Plain records: 64-byte records of 62 characters without CR, LF or Ctrl-Z, then CR LF. Most of
// a log is made of them, and every operation passes them through unchanged, so a pass can take
// a whole buffer of them at once instead of line by line.
//
// Where the target has SSE2 (every x86-64 does), eight records are tested together with vector
// compares: their characters all 20h or above and CR LF at the end of each; a group that is not
// so is tested record by record. Other targets test each record with the line-end scan. Both
// forms are built everywhere, so that the tests hold them to the same results.
#ifndef ZAVO_LOG_PLAIN_RECORDS_H_
#define ZAVO_LOG_PLAIN_RECORDS_H_

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "log/log_line.h"
#include "runtime/line_end_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zavo::logops {

// The length of the start of `bytes` that ends with a line end: the whole records in it.
inline std::size_t WholeRecords(std::string_view bytes) {
  const std::size_t end = bytes.find_last_of("\r\n");
  return end == std::string_view::npos ? 0 : end + 1;
}

inline bool IsPlainRecord(const char* record) {
  return dos::FindLineEndByWords(record, kLogLineWidth) == kLogLineWidth &&
         record[kLogLineWidth] == '\r' && record[kLogLineWidth + 1] == '\n';
}

// The number of bytes of the plain records at the start of `data`, one record at a time.
inline std::size_t PlainRecordBytesOneByOne(std::string_view data) {
  constexpr std::size_t kRecord = kLogRecordSize;
  std::size_t at = 0;
  while (at + kRecord <= data.size() && IsPlainRecord(data.data() + at)) at += kRecord;
  return at;
}

#if defined(__SSE2__)
namespace plain_records_detail {

constexpr std::size_t kGroupRecords = 8;

inline __m128i Load(const char* data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

// The last 16 bytes of a record hold CR LF in their last two places.
inline __m128i LineEndPlaces() {
  return _mm_set_epi8(-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
inline __m128i LineEndBytes() {
  return _mm_set_epi8('\n', '\r', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Whether the eight records at `data` are plain, their characters all 20h or above: the
// smallest character (the line ends masked out) and the line ends are checked once per group.
inline bool IsPlainGroup(const char* data) {
  const __m128i end_places = LineEndPlaces();
  __m128i smallest = _mm_set1_epi8(-1);
  __m128i ends_right = _mm_set1_epi8(-1);
  for (std::size_t record = 0; record < kGroupRecords; ++record) {
    const char* at = data + record * kLogRecordSize;
    const __m128i last = Load(at + 48);
    smallest = _mm_min_epu8(smallest, _mm_min_epu8(Load(at), Load(at + 16)));
    smallest = _mm_min_epu8(smallest, _mm_min_epu8(Load(at + 32), _mm_or_si128(last, end_places)));
    ends_right =
        _mm_and_si128(ends_right, _mm_cmpeq_epi8(_mm_and_si128(last, end_places), LineEndBytes()));
  }
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i printable = _mm_cmpeq_epi8(_mm_max_epu8(smallest, blank), smallest);
  return _mm_movemask_epi8(_mm_and_si128(printable, ends_right)) == 0xFFFF;
}

}  // namespace plain_records_detail

// The same, eight records at a time; a group that holds a control character or a record that
// is not plain is looked at one record at a time.
inline std::size_t PlainRecordBytesByGroups(std::string_view data) {
  constexpr std::size_t kGroup = plain_records_detail::kGroupRecords * kLogRecordSize;
  std::size_t at = 0;
  while (at < data.size()) {
    if (at + kGroup <= data.size() && plain_records_detail::IsPlainGroup(data.data() + at)) {
      at += kGroup;
      continue;
    }
    const std::size_t stretch = std::min(kGroup, data.size() - at);
    const std::size_t plain = PlainRecordBytesOneByOne(data.substr(at, stretch));
    at += plain;
    if (plain < stretch) break;
  }
  return at;
}
#endif

// The number of bytes of the plain records at the start of `data` (a multiple of 64).
inline std::size_t PlainRecordBytes(std::string_view data) {
#if defined(__SSE2__)
  return PlainRecordBytesByGroups(data);
#else
  return PlainRecordBytesOneByOne(data);
#endif
}

}  // namespace zavo::logops

#endif  // ZAVO_LOG_PLAIN_RECORDS_H_
