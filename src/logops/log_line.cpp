// Fitting a line to the log's width, in place: this runs once per line of the log.
#include "logops/log_line.h"

#include <string_view>

namespace zavo::logops {
namespace {

constexpr char kBlanks[kLogLineWidth + 1] =
    "                                                              ";

}  // namespace

void FitLineToWidth(Text& line) {
  if (line.Size() < kLogLineWidth) {
    line.Append(std::string_view(kBlanks, kLogLineWidth - line.Size()));
  } else {
    line.Truncate(kLogLineWidth);
  }
}

}  // namespace zavo::logops
