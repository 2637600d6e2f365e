// The step every streaming pass over the log repeats: the end test, the progress steps, and the
// next line or the next stretch of plain records.
#ifndef ZAVO_LOG_LINE_PASS_H_
#define ZAVO_LOG_LINE_PASS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "log/log_line.h"
#include "log/plain_records.h"
#include "log/progress.h"
#include "runtime/line_reader.h"
#include "session/run.h"

namespace zavo::logops {

// What a pass reads next: a stretch of plain records (each read as its 62 characters, and
// written back as it stands) or, where the log is not plain, one line.
struct PassStep {
  std::string_view records;  // whole plain records with their CR LF; empty for a line
  std::string_view line;     // the line, when `records` is empty
  std::int64_t RecordCount() const {
    return static_cast<std::int64_t>(records.size()) / kLogRecordSize;
  }
  std::string_view Record(std::int64_t index) const {
    return records.substr(static_cast<std::size_t>(index * kLogRecordSize), kLogLineWidth);
  }
};

// A streaming pass of an operation over the log (`shown` in messages), from its source into its
// output. It reads `source` on to its end, and runs again when the source's reading end moved on
// after it (over a last record first held back, see LogRewrite).
class LogPass {
 public:
  virtual void Run(session::Run& run, dos::LineReader& source, Progress& progress,
                   std::string_view shown) = 0;

 protected:
  ~LogPass() = default;
};

// Reads what comes next from `source`: where the buffer holds plain records they are taken all
// at once, with one progress step each, otherwise the next line after one progress step. False
// at the end of the log. The views last until the next read from `source`. The end test and the
// read are untested operations: a failure ends the run.
inline bool ReadNextStep(session::Run& run, dos::LineReader& source, Progress& progress,
                         PassStep& step, std::string_view shown) {
  bool at_end = false;
  run.Must(source.AtEnd(&at_end), dos::IoDirection::kRead, "read", shown);
  if (at_end) return false;
  if (run.options().line_pass == session::LinePass::kBlocks) {
    const std::string_view buffered = source.Buffered();
    const std::size_t size = PlainRecordBytes(buffered);
    if (size > 0) {
      step.records = buffered.substr(0, size);
      source.Skip(size);
      progress.Advance(step.RecordCount());
      return true;
    }
  }
  step.records = {};
  progress.Step();
  run.Must(source.ReadLine(&step.line), dos::IoDirection::kRead, "read", shown);
  return true;
}

}  // namespace zavo::logops

#endif  // ZAVO_LOG_LINE_PASS_H_
