// Fitting a line to the log's width, in place: this runs once per line of the log.
#include "log/log_line.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

constexpr char kBlanks[kLogLineWidth + 1] =
    "                                                              ";

// The first eight characters of a line that has them, as one machine word: the usual dated
// line's test looks at them at once.
bool HeadWord(std::string_view line, std::uint64_t& word) {
  if (line.size() < 8) return false;
  std::memcpy(&word, line.data(), sizeof word);
  return true;
}

}  // namespace

Text SeparatorLine() { return text::RepeatChar('*', kLogLineWidth); }

void FitLineToWidth(Text& line) {
  if (line.Size() < kLogLineWidth) {
    line.Append(std::string_view(kBlanks, kLogLineWidth - line.Size()));
  } else {
    line.Truncate(kLogLineWidth);
  }
}

std::string_view FitLineToWidth(std::string_view line, Text& room) {
  if (line.size() >= kLogLineWidth) return line.substr(0, kLogLineWidth);
  room.Assign(line);
  FitLineToWidth(room);
  return room.View();
}

bool IsDatedLine(std::string_view line) {
  std::uint64_t word = 0;
  if (std::endian::native == std::endian::little && HeadWord(line, word)) {
    // A byte of `word ^ dashes` is zero where a "-" stands; the borrow of the subtraction can
    // flag a byte only above a zero byte, so the seven low bytes tell exactly.
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kFirstSeven = 0x0080808080808080;
    const std::uint64_t dashes = word ^ (kOnes * '-');
    return ((dashes - kOnes) & ~dashes & kFirstSeven) != 0;
  }
  const std::string_view head = line.substr(0, 7);
  return std::any_of(head.begin(), head.end(), [](char c) { return c == '-'; });
}

}  // namespace zavo::logops
