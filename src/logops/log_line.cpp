// Fitting a line to the log's width.
#include "logops/log_line.h"

#include "text/string_helpers.h"

namespace zavo::logops {

void FitLineToWidth(Text& line) {
  line = text::PadRight(line, kLogLineWidth);
  line.Truncate(kLogLineWidth);
}

}  // namespace zavo::logops
