// The caller log's line: 62 characters and CR LF, so line k starts at byte 64 * k.
#ifndef ZAVO_LOG_LOG_LINE_H_
#define ZAVO_LOG_LOG_LINE_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "datetime/calendar.h"
#include "text/short_string.h"

namespace zavo::logops {

inline constexpr std::size_t kLogLineWidth = 62;
inline constexpr std::int64_t kLogRecordSize = 64;

// The separator line: 62 asterisks.
Text SeparatorLine();

// Makes `line` exactly 62 characters: shorter lines are filled with blanks, longer ones cut.
void FitLineToWidth(Text& line);
// The same for a line that is only read: a view of its first 62 characters, or of `room`, which
// receives the line filled with blanks.
std::string_view FitLineToWidth(std::string_view line, Text& room);

// Whether `line` is dated: its first "-" stands in columns 1 to 7, as in an entry line, which
// begins with its "mm-dd-yy" date. Both passes of /PURGE and /MOVE use this test, the scan back
// for the last date too, so a hyphen later in the line (a caller's name, a file name) is text.
// Inline: the forward pass asks it of every line.
inline bool IsDatedLine(std::string_view line) {
  if (std::endian::native == std::endian::little && line.size() >= 8) {
    // The first eight characters as one machine word. A byte of `word ^ dashes` is zero where a
    // "-" stands; the borrow of the subtraction can flag a byte only above a zero byte, so the
    // seven low bytes tell exactly.
    std::uint64_t word = 0;
    std::memcpy(&word, line.data(), sizeof word);
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kFirstSeven = 0x0080808080808080;
    const std::uint64_t dashes = word ^ (kOnes * '-');
    return ((dashes - kOnes) & ~dashes & kFirstSeven) != 0;
  }
  return line.substr(0, 7).find('-') != std::string_view::npos;
}

// The picture of the date a dated line begins with.
inline constexpr std::string_view kLineDatePicture = "mm-dd-yy";

// The date of a dated line: its first eight characters through "mm-dd-yy"; BadDate when they
// are no valid date.
datetime::DayNumber LineDate(std::string_view line, const datetime::DateDefaults& defaults);

}  // namespace zavo::logops

#endif  // ZAVO_LOG_LOG_LINE_H_
