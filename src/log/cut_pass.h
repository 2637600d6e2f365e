// CutPass: a streaming pass that cuts the log in two at the first line of a kind. The lines
// before it go to the first part, that line and every one after it to the second. /PURGE and
// /MOVE cut at the first young dated line, /SPLIT at the first separator after the middle.
#ifndef ZAVO_LOG_CUT_PASS_H_
#define ZAVO_LOG_CUT_PASS_H_

#include <cstdint>
#include <string_view>

#include "log/line_pass.h"
#include "log/progress.h"
#include "runtime/line_reader.h"
#include "session/run.h"

namespace zavo::logops {

class CutPass : public LogPass {
 public:
  CutPass() = default;
  CutPass(const CutPass&) = delete;
  CutPass& operator=(const CutPass&) = delete;

  // Reads `source` on to its end; may run again after the log's reading end moved on.
  void Run(session::Run& run, dos::LineReader& source, Progress& progress,
           std::string_view log_path) override;

  std::int64_t lines_read() const { return lines_read_; }
  // The number of the line that starts the second part; 0 while no line did.
  std::int64_t first_line_of_second() const { return first_line_of_second_; }
  std::int64_t lines_in_first() const { return cut() ? first_line_of_second_ - 1 : lines_read_; }

 protected:
  ~CutPass() = default;

  // Whether line `number` (from 1) starts the second part. Asked line after line in order, from
  // FirstCandidate() on, until it says yes; never again after that.
  virtual bool StartsSecond(std::string_view line, std::int64_t number) = 0;
  // The first line number that may start the second part.
  virtual std::int64_t FirstCandidate() const { return 1; }
  // Write `lines` to their part: one line without its line end (`as_line`), or whole records
  // with theirs.
  virtual void WriteFirst(std::string_view lines, bool as_line) = 0;
  virtual void WriteSecond(std::string_view lines, bool as_line) = 0;

 private:
  bool cut() const { return first_line_of_second_ > 0; }
  void TakeLine(std::string_view line);
  void TakeRecords(const PassStep& step);
  // How many of the step's records still go to the first part (cutting where one starts the
  // second).
  std::int64_t RecordsForFirst(const PassStep& step);

  std::int64_t lines_read_ = 0;
  std::int64_t first_line_of_second_ = 0;
};

}  // namespace zavo::logops

#endif  // ZAVO_LOG_CUT_PASS_H_
