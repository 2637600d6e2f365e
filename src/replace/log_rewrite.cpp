// Rewriting the caller log: opening the log and the temporary file, and putting the result in
// place.
#include "replace/log_rewrite.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "log/log_refusals.h"
#include "log/notes.h"
#include "log/plain_records.h"
#include "replace/file_placement.h"
#include "replace/pending_library.h"
#include "runtime/read_full.h"
#include "session/messages.h"
#include "text/upper_case.h"

namespace zavo::logops {
namespace {

using session::Outcome;

// The lines for a log that the rewrite could not replace, as `policy` asks.
Outcome ReportNotReplaced(session::Run& run, const LogReplacementResult& replaced,
                          ReplaceFailurePolicy policy, std::string_view shown) {
  const std::string_view temp = session::kRewrittenLogName;
  const std::string note = ReplaceFailureNote(shown, replaced.reason);
  if (policy == ReplaceFailurePolicy::kFatal) {
    if (replaced.outcome == LogReplacement::kLogReadOnly) {
      run.FatalIo(replaced.status, dos::IoDirection::kOther, "delete", shown, note);
    }
    run.FatalIo(replaced.status, replaced.direction, "rename", temp, note);
  }
  if (replaced.outcome == LogReplacement::kLogReadOnly) {
    run.PrintLine(std::string(session::kWarningPrefix) + "could not delete old caller log \"" +
                  std::string(shown) + "\".");
  }
  run.PrintLine(std::string(session::kWarningPrefix) + "could not rename temp caller log to \"" +
                std::string(shown) + "\".");
  run.PrintLine(note);
  run.SetFailed();
  return Outcome::kGoOn;
}

// The temporary file `name` that is no longer the file the run wrote: the temporary files are
// given up, and the run ends.
Outcome RefuseNotWritten(session::Run& run, Workspace& workspace, std::string_view name) {
  workspace.GiveUpTemporaryFiles();
  return RefuseForeignTemporaryFile(run, name);
}

// What a log that was not replaced (`replaced`) makes of the run, as `policy` asks.
Outcome EndNotReplaced(session::Run& run, Workspace& workspace,
                       const LogReplacementResult& replaced, ReplaceFailurePolicy policy,
                       std::string_view shown) {
  switch (replaced.outcome) {
    case LogReplacement::kLogChanged:
      return RefuseChangedLog(run, shown);
    case LogReplacement::kNotWritten:
      return RefuseNotWritten(run, workspace, session::kRewrittenLogName);
    case LogReplacement::kRefused:
      return Outcome::kFinishRun;
    default:
      return ReportNotReplaced(run, replaced, policy, shown);
  }
}

// The offset where an unterminated last record begins in a log of `size` bytes that ends with
// `end`; `size` when the log ends with a line end or an end-of-file mark, or when the record is
// longer than `end` (no record in progress is that long).
std::int64_t StartOfUnterminatedRecord(std::int64_t size, std::string_view end) {
  if (end.empty()) return size;
  const char last = end.back();
  if (last == '\r' || last == '\n' || last == dos::kEndOfFileMark) return size;
  const std::size_t line_end = end.find_last_of("\r\n");
  const std::int64_t start = size - static_cast<std::int64_t>(end.size());
  if (line_end != std::string_view::npos) return start + static_cast<std::int64_t>(line_end) + 1;
  return start == 0 ? 0 : size;
}

}  // namespace

void HoldBackUnterminatedRecord(session::Run& run, dos::LineReader& source, std::string_view shown,
                                LogSnapshot* snapshot) {
  const std::int64_t size = snapshot->info.size;
  const std::int64_t end_size = std::min<std::int64_t>(size, kSnapshotEndSize);
  dos::Platform& platform = run.platform();
  std::int64_t position = 0;
  run.Must(ReadAt(platform, source.handle(), size - end_size, static_cast<std::size_t>(end_size),
                  &snapshot->end),
           dos::IoDirection::kRead, "read", shown);
  run.Must(platform.Seek(source.handle(), 0, dos::SeekFrom::kStart, &position),
           dos::IoDirection::kRead, "read", shown);
  snapshot->carry_from = StartOfUnterminatedRecord(size, snapshot->end);
  source.LimitReading(snapshot->carry_from);
}

bool ReadOnOverCompleteRecord(session::Run& run, const Workspace& workspace, const LogFacts& log,
                              dos::LineReader& source, LogSnapshot* snapshot) {
  if (snapshot->carry_from >= snapshot->info.size) return false;
  dos::Platform& platform = run.platform();
  // The writers first, then the size: a writer that holds the log through its record's writes
  // is seen before the size is, so an unchanged size then means the record is complete.
  bool writer = false;
  if (const std::optional<dos::FileId> log_handle = workspace.log_handle()) {
    run.Must(platform.FindWriters(*log_handle, &writer), dos::IoDirection::kOther,
             "look for writers of", log.name.shown.View());
  }
  dos::FileInfo now;
  if (writer || !platform.StatPath(log.name.file.View(), &now).ok() ||
      !SameFile(now, snapshot->info) || now.size != snapshot->info.size) {
    return false;
  }
  snapshot->carry_from = now.size;
  source.LimitReading(now.size);
  return true;
}

LogRewrite::LogRewrite(session::Run& run, Workspace& workspace, const LogFacts& log)
    : run_(run),
      workspace_(workspace),
      log_(log),
      source_(run.platform()),
      target_(run.platform()) {}

Outcome LogRewrite::Begin() {
  const std::string_view temp = session::kRewrittenLogName;
  if (const Outcome room = CheckRoomBesideLog(run_, log_); room != Outcome::kGoOn) return room;
  // The run's own handle on the log where handles stay whole across the log's replacement.
  const std::optional<dos::FileId> held =
      run_.platform().HandlesSurviveRenames() ? workspace_.log_handle() : std::nullopt;
  if (const Outcome opened =
          OpenLogPair(run_, log_, temp, held, source_, target_.output(), &snapshot_.info);
      opened != Outcome::kGoOn) {
    return opened;
  }
  HoldBackUnterminatedRecord(run_, source_, log_.name.shown.View(), &snapshot_);
  PrepareReplacement(run_, workspace_, target_, source_, temp, log_.name.file.View(),
                     snapshot_.info);
  return Outcome::kGoOn;
}

Outcome LogRewrite::Commit(LogPass& pass, Progress& progress, const CommitSteps& steps) {
  const std::string_view temp = session::kRewrittenLogName;
  const std::string_view shown = log_.name.shown.View();
  // Once more over a held-back record that proves complete, which then reads on no further.
  do {
    pass.Run(run_, source_, progress, shown);
  } while (ReadOnOverCompleteRecord(run_, workspace_, log_, source_, &snapshot_));
  dos::FileInfo now;
  const bool seen =
      run_.platform().StatPath(log_.name.file.View(), &now).ok() && SameFile(now, snapshot_.info);
  if (const Outcome refused = RefuseTextAfterEndMark(run_, source_, shown);
      refused != Outcome::kGoOn) {
    return refused;
  }
  const std::int64_t read_part = snapshot_.carry_from;
  if (seen && now.size > snapshot_.carry_from && !target_.EqualToOriginalSoFar()) {
    CarryIntoNewLog(now.size);
  }
  // The comparison's end may copy the log's start: show the progress written so far first.
  run_.FlushOutput();
  run_.Must(target_.EndComparison(), dos::IoDirection::kWrite, "flush", temp);
  SealedFile written;
  if (const Outcome sealed = SealTemporaryFile(run_, workspace_, target_.output(), temp, &written,
                                               target_.SameAsOriginal());
      sealed != Outcome::kGoOn) {
    return sealed;
  }
  // A result equal to the log leaves the log's own bytes; otherwise the rewritten part stays.
  workspace_.NoteRewrittenBytes(target_.SameAsOriginal()
                                    ? read_part
                                    : written.info.size - (snapshot_.carry_from - read_part));
  run_.Must(source_.Close(), dos::IoDirection::kOther, "close", shown);
  if (steps.companion) {
    if (const Outcome placed = PlaceCompanion(*steps.companion); placed != Outcome::kGoOn) {
      return placed;
    }
  }
  const LogReplacementResult replaced =
      ReplaceLog(run_, workspace_, temp, target_, std::move(written), log_.name, snapshot_);
  if (replaced.outcome == LogReplacement::kDone) return Outcome::kGoOn;
  if (steps.companion) TakeBackCompanion(*steps.companion);
  return EndNotReplaced(run_, workspace_, replaced, steps.on_failure, shown);
}

// The companion goes in place first: when the log cannot be replaced after all, it goes again, so
// what it holds stays in exactly one place. Its record keeps it so when the run ends in between.
Outcome LogRewrite::PlaceCompanion(const CompanionFile& companion) {
  SealedFile sealed;
  if (const Outcome done =
          SealTemporaryFile(run_, workspace_, *companion.channel, companion.name, &sealed);
      done != Outcome::kGoOn) {
    return done;
  }
  if (LogChangedSince(run_.platform(), log_.name.file.View(), snapshot_)) {
    return RefuseChangedLog(run_, log_.name.shown.View());
  }
  NotePendingLibrary(run_.platform(), workspace_.log_directory(), log_.name.file.View(),
                     companion.final_name, sealed.info, companion.record);
  const Placement placed = PlaceKeepingRecord(
      run_, companion.name, std::move(sealed), companion.final_name, dos::RenameMode::kNoReplace,
      false, PlacementRecord::kPendingLibrary, companion.record);
  if (placed.refused) return Outcome::kFinishRun;
  if (placed.not_written) return RefuseNotWritten(run_, workspace_, companion.name);
  // The fatal line names the target too: an existing file there is what usually stops it.
  run_.Must(placed.status, placed.direction, "rename",
            std::string(companion.name) + " to " + std::string(companion.final_name));
  return Outcome::kGoOn;  // the companion's handle and lock go with `placed`
}

void LogRewrite::TakeBackCompanion(const CompanionFile& companion) {
  (void)run_.platform().Remove(companion.final_name);
  DropPendingLibrary(run_.platform(), companion.record);
}

void LogRewrite::CarryIntoNewLog(std::int64_t size) {
  // Whole records only: one still being written goes later, whole, from the old log.
  std::string appended;
  run_.Must(ReadAt(run_.platform(), source_.handle(), snapshot_.carry_from,
                   static_cast<std::size_t>(size - snapshot_.carry_from), &appended),
            dos::IoDirection::kRead, "read", log_.name.shown.View());
  const std::size_t whole = WholeRecords(appended);
  if (whole == 0) return;
  run_.Must(target_.Write(std::string_view(appended).substr(0, whole)), dos::IoDirection::kWrite,
            "write", session::kRewrittenLogName);
  snapshot_.carry_from += static_cast<std::int64_t>(whole);
}

Outcome OpenLogPair(session::Run& run, const LogFacts& log, std::string_view temp_file,
                    std::optional<dos::FileId> held, dos::LineReader& source,
                    dos::LineWriter& target, dos::FileInfo* log_at_start) {
  const std::string_view shown = log.name.shown.View();
  // The run's own handle on the log where it holds one: its name is not looked up again.
  if (!(held ? source.ReadThrough(*held) : source.OpenRead(log.name.file.View())).ok()) {
    return run.Fail(std::string(session::kErrorPrefix) + "could not open caller log \"" +
                    std::string(shown) + "\".");
  }
  run.Must(run.platform().StatHandle(source.handle(), log_at_start), dos::IoDirection::kOther,
           "stat", shown);
  if (const dos::Status created = target.CreateFresh(temp_file); !created.ok()) {
    // Shown upper-cased, as every name formed from the log path is.
    return FailCreatingOutputFile(run, text::UpperText(Text(temp_file)).View(), temp_file, created);
  }
  return Outcome::kGoOn;
}

Outcome FailCreatingOutputFile(session::Run& run, std::string_view shown, std::string_view file,
                               dos::Status status) {
  const Outcome end =
      run.Fail(std::string(session::kErrorPrefix) + "could not create temporary caller log \"" +
               std::string(shown) + "\".");
  NoteCreateFailure(run, shown, file, status);
  return end;
}

}  // namespace zavo::logops
