// Fitting a line to the log's width, in place (this runs once per line of the log), and the
// date a dated line begins with.
#include "log/log_line.h"

#include <string_view>

#include "datetime/picture.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

constexpr char kBlanks[kLogLineWidth + 1] =
    "                                                              ";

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

datetime::DayNumber LineDate(std::string_view line, const datetime::DateDefaults& defaults) {
  return datetime::PictureToDayNumber(kLineDatePicture, line.substr(0, 8), defaults);
}

}  // namespace zavo::logops
