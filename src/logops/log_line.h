// The caller log's line: 62 characters and CR LF, so line k starts at byte 64 * k.
#ifndef ZAVO_LOGOPS_LOG_LINE_H_
#define ZAVO_LOGOPS_LOG_LINE_H_

#include <cstdint>

#include "text/short_string.h"

namespace zavo::logops {

inline constexpr std::size_t kLogLineWidth = 62;
inline constexpr std::int64_t kLogRecordSize = 64;

// Makes `line` exactly 62 characters: shorter lines are filled with blanks, longer ones cut.
void FitLineToWidth(Text& line);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_LOG_LINE_H_
