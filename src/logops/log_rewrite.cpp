// Rewriting the caller log: opening the log and the temporary file, and putting the result in
// place.
#include "logops/log_rewrite.h"

#include <string>

#include "logops/file_placement.h"
#include "logops/log_refusals.h"
#include "session/messages.h"
#include "text/upper_case.h"

namespace zavo::logops {
namespace {

using session::Outcome;

// The lines for a log that the rewrite could not replace, as `policy` asks.
Outcome ReportNotReplaced(session::Run& run, const LogReplacementResult& replaced,
                          ReplaceFailurePolicy policy, std::string_view log_path) {
  const std::string_view temp = session::kRewrittenLogName;
  // Under kFatal the read-only case relies on FatalIo not returning; otherwise the rename failure
  // would be reported as well.
  if (policy == ReplaceFailurePolicy::kFatal) {
    if (replaced.outcome == LogReplacement::kLogReadOnly) {
      run.FatalIo(replaced.status, dos::IoDirection::kOther, "delete", log_path);
    }
    run.FatalIo(replaced.status, dos::IoDirection::kOther, "rename", temp);
  }
  // A read-only log gets both warnings, any other failure only the second.
  if (replaced.outcome == LogReplacement::kLogReadOnly) {
    run.PrintLine(std::string(session::kWarningPrefix) + "could not delete old caller log \"" +
                  std::string(log_path) + "\".");
  }
  run.PrintLine(std::string(session::kWarningPrefix) + "could not rename temp caller log to \"" +
                std::string(log_path) + "\".");
  run.SetFailed();
  // The run goes on although it is marked as failed, so kGoOn from Commit does not prove that the
  // log was replaced.
  return Outcome::kGoOn;
}

}  // namespace

LogRewrite::LogRewrite(session::Run& run, const LogFacts& log)
    : run_(run), log_(log), source_(run.platform()), target_(run.platform()) {}

// Must succeed before Commit is called: it opens both channels and records in `log_at_start_` the
// state of the log that ReplaceLog later compares against.
Outcome LogRewrite::Begin() {
  const std::string_view temp = session::kRewrittenLogName;
  if (const Outcome opened = OpenLogPair(run_, log_, temp, source_, target_, &log_at_start_);
      opened != Outcome::kGoOn) {
    return opened;
  }
  PrepareReplacement(run_, target_, source_, temp, log_.file.View(), log_at_start_);
  return Outcome::kGoOn;
}

Outcome LogRewrite::Commit(const CommitSteps& steps) {
  const std::string_view temp = session::kRewrittenLogName;
  const std::string_view log_path = log_.path.View();
  // This comes first, while `source_` is still open and the log untouched: a pass that stopped at
  // a Ctrl-Z has not copied the text behind it, and replacing the log would lose that text.
  if (const Outcome refused = RefuseTextAfterEndMark(run_, source_, log_path);
      refused != Outcome::kGoOn) {
    return refused;
  }
  // Filled in by the sealing and handed on to ReplaceLog, which therefore cannot run before it.
  SealedFile written;
  if (const Outcome sealed = SealTemporaryFile(run_, target_, temp, &written);
      sealed != Outcome::kGoOn) {
    return sealed;
  }
  run_.Must(source_.Close(), dos::IoDirection::kOther, "close", log_path);
  // The caller's step runs once the new content is sealed but before the log is replaced. When it
  // does not return kGoOn, Commit leaves at once without calling `undo`, so the step has to clean
  // up after itself.
  if (steps.before_replace) {
    if (const Outcome done = steps.before_replace(); done != Outcome::kGoOn) return done;
  }
  const LogReplacementResult replaced =
      ReplaceLog(run_, temp, target_, written, log_.file.View(), log_at_start_);
  if (replaced.outcome == LogReplacement::kDone) return Outcome::kGoOn;
  // Runs for every outcome but kDone, and before the report, because reporting under kFatal can
  // end the run.
  if (steps.undo) steps.undo();
  switch (replaced.outcome) {
    case LogReplacement::kLogChanged:
      return RefuseChangedLog(run_, log_path);
    case LogReplacement::kNotWritten:
      return RefuseForeignTemporaryFile(run_, temp);
    case LogReplacement::kRefused:
      // No message is printed here for this outcome; the caller is only told to finish the run.
      return Outcome::kFinishRun;
    default:
      return ReportNotReplaced(run_, replaced, steps.on_failure, log_path);
  }
}

Outcome OpenLogPair(session::Run& run, const LogFacts& log, std::string_view file_name,
                    dos::TextChannel& source, dos::TextChannel& target,
                    dos::FileInfo* log_at_start) {
  const std::string_view log_path = log.path.View();
  // The file is opened through `log.file`, while messages show `log.path`.
  if (!source.OpenRead(log.file.View()).ok()) {
    return run.Fail(std::string(session::kErrorPrefix) + "could not open caller log \"" +
                    std::string(log_path) + "\".");
  }
  // The facts are taken from the open handle, not the name, so they describe the very file being
  // read even if the name is given to another file meanwhile.
  run.Must(run.platform().StatHandle(source.handle(), log_at_start), dos::IoDirection::kOther,
           "stat", log_path);
  // The temporary file is created only after the log has been opened, so a missing log leaves no
  // stray file behind.
  if (!target.CreateFresh(file_name).ok()) {
    // Shown upper-cased, as every name formed from the log path is.
    return FailCreatingOutputFile(run, text::UpperText(Text(file_name)).View());
  }
  return Outcome::kGoOn;
}

Outcome FailCreatingOutputFile(session::Run& run, std::string_view shown) {
  return run.Fail(std::string(session::kErrorPrefix) + "could not create temporary caller log \"" +
                  std::string(shown) + "\".");
}

}  // namespace zavo::logops
