// The cut pass: lines one at a time where the log is not plain, whole stretches of plain
// records otherwise, each stretch written to the parts in at most two writes.
#include "log/cut_pass.h"

#include <algorithm>
#include <cstddef>

namespace zavo::logops {

void CutPass::Run(session::Run& run, dos::LineReader& source, Progress& progress,
                  std::string_view log_path) {
  PassStep step;
  while (ReadNextStep(run, source, progress, step, log_path)) {
    if (step.records.empty()) {
      TakeLine(step.line);
    } else {
      TakeRecords(step);
    }
  }
}

void CutPass::TakeLine(std::string_view line) {
  ++lines_read_;
  if (!cut() && lines_read_ >= FirstCandidate() && StartsSecond(line, lines_read_)) {
    first_line_of_second_ = lines_read_;
  }
  if (cut()) {
    WriteSecond(line, true);
  } else {
    WriteFirst(line, true);
  }
}

void CutPass::TakeRecords(const PassStep& step) {
  const std::size_t cut_at = static_cast<std::size_t>(RecordsForFirst(step) * kLogRecordSize);
  lines_read_ += step.RecordCount();
  if (cut_at > 0) WriteFirst(step.records.substr(0, cut_at), false);
  if (cut_at < step.records.size()) WriteSecond(step.records.substr(cut_at), false);
}

std::int64_t CutPass::RecordsForFirst(const PassStep& step) {
  if (cut()) return 0;
  const std::int64_t count = step.RecordCount();
  for (std::int64_t k = std::max<std::int64_t>(0, FirstCandidate() - 1 - lines_read_); k < count;
       ++k) {
    if (StartsSecond(step.Record(k), lines_read_ + k + 1)) {
      first_line_of_second_ = lines_read_ + k + 1;
      return k;
    }
  }
  return count;
}

}  // namespace zavo::logops
