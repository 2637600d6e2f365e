// The caller log's line: 62 characters and CR LF, so line k starts at byte 64 * k.
#ifndef ZAVO_LOG_LOG_LINE_H_
#define ZAVO_LOG_LOG_LINE_H_

#include <cstdint>
#include <string_view>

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
bool IsDatedLine(std::string_view line);

}  // namespace zavo::logops

#endif  // ZAVO_LOG_LOG_LINE_H_
