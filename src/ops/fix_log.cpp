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

}  // namespace

session::Outcome FixLog(session::Run& run, Workspace& workspace, const LogFacts& log) {
  using dos::IoDirection;
  using session::Outcome;
  const std::string_view temp = session::kRewrittenLogName;
  run.PrintLine("Fix log to conform to the PCBoard standard log of 62 char per line...");
  LogRewrite rewrite(run, workspace, log);
  if (const Outcome opened = rewrite.Begin(); opened != Outcome::kGoOn) return opened;
  dos::ComparingWriter& target = rewrite.target();
  Progress progress(run);
  progress.Start();
  PassStep step;
  Text padded;
  std::int64_t lines = 0;
  std::int64_t lines_refitted = 0;  // filled or cut to the width; plain records never are
  const auto pass = [&] {
    while (ReadNextStep(run, rewrite.source(), progress, step, log.path.View())) {
      if (step.records.empty()) {
        ++lines;
        if (step.line.size() != kLogLineWidth) ++lines_refitted;
        run.Must(target.WriteLine(FitLineToWidth(step.line, padded)), IoDirection::kWrite, "write",
                 temp);
      } else {
        // Plain records are already what /FIX makes of them.
        lines += step.RecordCount();
        run.Must(target.WriteLines(step.records), IoDirection::kWrite, "write", temp);
      }
    }
  };
  pass();
  // A log that cannot be replaced leaves /FIX with its warnings, not the fatal line.
  CommitSteps steps;
  steps.on_failure = ReplaceFailurePolicy::kWarn;
  steps.pass_on = pass;
  if (const Outcome committed = rewrite.Commit(steps); committed != Outcome::kGoOn) {
    return committed;
  }
  run.PrintLine(" Done.");
  ReportDryRunFix(run, log, lines, lines_refitted, target.SameAsOriginal());
  return Outcome::kGoOn;
}

}  // namespace zavo::logops
