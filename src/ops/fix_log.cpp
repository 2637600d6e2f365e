// The fix operation.
#include "ops/fix_log.h"

#include <string>

#include "log/line_pass.h"
#include "log/log_line.h"
#include "log/progress.h"
#include "replace/log_rewrite.h"
#include "runtime/comparing_writer.h"
#include "session/messages.h"

namespace zavo::logops {
namespace {

// Whether the rewrite would change the log, from its bytes (`unchanged`: the rewrite equals the
// log byte for byte): lines filled or cut, or only their ends (a bare LF or CR, an end-of-file
// mark), which can leave the size as it was.
void ReportDryRunFix(session::Run& run, const LogFacts& log, std::int64_t lines,
                     std::int64_t lines_refitted, bool unchanged) {
  const std::int64_t new_size = lines * kLogRecordSize;
  if (unchanged) {
    run.PrintDryRunNote("/FIX would change nothing: all " + std::to_string(lines) +
                        " lines are already 62 characters and CR LF.");
    return;
  }
  if (lines_refitted == 0) {
    run.PrintDryRunNote("/FIX would rewrite the line ends: all " + std::to_string(lines) +
                        " lines are already 62 characters, but not every one ends in CR LF, or an "
                        "end-of-file mark follows them; the log would go from " +
                        std::to_string(log.size_bytes) + " to " + std::to_string(new_size) +
                        " bytes.");
    return;
  }
  run.PrintDryRunNote("/FIX would fill or cut " + std::to_string(lines_refitted) + " of " +
                      std::to_string(lines) + " lines to 62 characters; the log would go from " +
                      std::to_string(log.size_bytes) + " to " + std::to_string(new_size) +
                      " bytes.");
}

// Fills or cuts every line to the log's width, counting the lines and those refitted; plain
// records are already what /FIX makes of them.
class FixPass final : public LogPass {
 public:
  explicit FixPass(dos::ComparingWriter& target) : target_(target) {}

  void Run(session::Run& run, dos::LineReader& source, Progress& progress,
           std::string_view shown) override {
    const std::string_view temp = session::kRewrittenLogName;
    while (ReadNextStep(run, source, progress, step_, shown)) {
      if (step_.records.empty()) {
        ++lines_;
        if (step_.line.size() != kLogLineWidth) ++lines_refitted_;
        run.Must(target_.WriteLine(FitLineToWidth(step_.line, padded_)), dos::IoDirection::kWrite,
                 "write", temp);
      } else {
        lines_ += step_.RecordCount();
        run.Must(target_.WriteLines(step_.records), dos::IoDirection::kWrite, "write", temp);
      }
    }
  }

  std::int64_t lines() const { return lines_; }
  std::int64_t lines_refitted() const { return lines_refitted_; }

 private:
  dos::ComparingWriter& target_;
  PassStep step_;
  Text padded_;
  std::int64_t lines_ = 0;
  std::int64_t lines_refitted_ = 0;  // filled or cut to the width; plain records never are
};

}  // namespace

session::Outcome FixLog(session::Run& run, Workspace& workspace, const LogFacts& log) {
  using session::Outcome;
  run.PrintLine("Fix log to conform to the PCBoard standard log of 62 char per line...");
  LogRewrite rewrite(run, workspace, log);
  if (const Outcome opened = rewrite.Begin(); opened != Outcome::kGoOn) return opened;
  Progress progress(run);
  progress.Start();
  FixPass pass(rewrite.target());
  // A log that cannot be replaced leaves /FIX with its warnings, not the fatal line.
  if (const Outcome committed =
          rewrite.Commit(pass, progress, {.on_failure = ReplaceFailurePolicy::kWarn});
      committed != Outcome::kGoOn) {
    return committed;
  }
  run.PrintLine(" Done.");
  ReportDryRunFix(run, log, pass.lines(), pass.lines_refitted(), rewrite.target().SameAsOriginal());
  return Outcome::kGoOn;
}

}  // namespace zavo::logops
