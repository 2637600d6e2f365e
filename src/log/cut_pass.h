// CutPass: a streaming pass that cuts the log in two at the first line of a kind. The lines
// before it go to the first part, that line and every one after it to the second. /PURGE and
// /MOVE cut at the first young dated line, /SPLIT at the first separator after the middle.
//
// Lines are taken one at a time where the log is not plain, whole stretches of plain records
// otherwise, each stretch written to the parts in at most two writes. The operation's pass
// derives from CutPass<itself> and gives the decision and the writes as its own members, so that
// the loop over the records calls them directly, with no virtual call per line.
#ifndef ZAVO_LOG_CUT_PASS_H_
#define ZAVO_LOG_CUT_PASS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "log/line_pass.h"
#include "log/log_line.h"
#include "log/progress.h"
#include "runtime/line_reader.h"
#include "session/run.h"

namespace zavo::logops {

// `Cut` (the class deriving from CutPass<Cut>, which befriends it) provides:
//   bool StartsSecond(std::string_view line, std::int64_t number): whether line `number` (from 1)
//     starts the second part. Asked line after line in order, from FirstCandidate() on, until it
//     says yes; never again after that.
//   void WriteFirst(std::string_view lines, bool as_line), and WriteSecond likewise: write
//     `lines` to their part, one line without its line end (`as_line`) or whole records with
//     theirs.
// and may hide FirstCandidate(), the first line number that may start the second part (1 here).
template <typename Cut>
class CutPass : public LogPass {
 public:
  CutPass(const CutPass&) = delete;
  CutPass& operator=(const CutPass&) = delete;

  // Reads `source` on to its end; may run again after the log's reading end moved on.
  void Run(session::Run& run, dos::LineReader& source, Progress& progress,
           std::string_view shown) final {
    PassStep step;
    while (ReadNextStep(run, source, progress, step, shown)) {
      if (step.records.empty()) {
        TakeLine(step.line);
      } else {
        TakeRecords(step);
      }
    }
  }

  std::int64_t lines_read() const { return lines_read_; }
  // The number of the line that starts the second part; 0 while no line did.
  std::int64_t first_line_of_second() const { return first_line_of_second_; }
  std::int64_t lines_in_first() const { return cut() ? first_line_of_second_ - 1 : lines_read_; }

 protected:
  CutPass() = default;
  ~CutPass() = default;

  std::int64_t FirstCandidate() const { return 1; }

 private:
  Cut& Self() { return static_cast<Cut&>(*this); }
  bool cut() const { return first_line_of_second_ > 0; }

  void TakeLine(std::string_view line) {
    ++lines_read_;
    if (!cut() && lines_read_ >= Self().FirstCandidate() &&
        Self().StartsSecond(line, lines_read_)) {
      first_line_of_second_ = lines_read_;
    }
    if (cut()) {
      Self().WriteSecond(line, true);
    } else {
      Self().WriteFirst(line, true);
    }
  }

  void TakeRecords(const PassStep& step) {
    const std::size_t cut_at = static_cast<std::size_t>(RecordsForFirst(step) * kLogRecordSize);
    lines_read_ += step.RecordCount();
    if (cut_at > 0) Self().WriteFirst(step.records.substr(0, cut_at), false);
    if (cut_at < step.records.size()) Self().WriteSecond(step.records.substr(cut_at), false);
  }

  // How many of the step's records still go to the first part (cutting where one starts the
  // second).
  std::int64_t RecordsForFirst(const PassStep& step) {
    if (cut()) return 0;
    const std::int64_t count = step.RecordCount();
    const std::int64_t skipped =
        std::max<std::int64_t>(0, Self().FirstCandidate() - 1 - lines_read_);
    for (std::int64_t k = skipped; k < count; ++k) {
      if (Self().StartsSecond(step.Record(k), lines_read_ + k + 1)) {
        first_line_of_second_ = lines_read_ + k + 1;
        return k;
      }
    }
    return count;
  }

  std::int64_t lines_read_ = 0;
  std::int64_t first_line_of_second_ = 0;
};

}  // namespace zavo::logops

#endif  // ZAVO_LOG_CUT_PASS_H_
