// The purge-and-move engine.
//
// The log is cut in two: the old part runs from the first line up to the first dated line that
// is less than DAYS OLD days older than the log's last dated entry and does not contain "OFF";
// the kept part is the rest. The last dated entry is found from the end of the file, one 64-byte
// record at a time, so a log that ends in a dated line costs one positioning and one read.
#include "ops/purge_or_move.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "log/cut_pass.h"
#include "log/log_line.h"
#include "log/log_refusals.h"
#include "log/notes.h"
#include "log/progress.h"
#include "ops/archive_step.h"
#include "ops/move_command_file.h"
#include "ops/move_names.h"
#include "replace/file_placement.h"
#include "replace/log_rewrite.h"
#include "replace/pending_library.h"
#include "runtime/comparing_writer.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"
#include "session/messages.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

using datetime::BadDate;
using datetime::DayNumber;
using dos::IoDirection;
using session::Outcome;

constexpr std::int16_t kDefaultDaysOld = 7;
// The dates of a day's calls repeat line after line: the last date text and its day number are
// kept, so that only a new text is read through the date picture.
class LineDateReader {
 public:
  explicit LineDateReader(const datetime::DateDefaults& defaults) : defaults_(defaults) {}

  DayNumber DateOf(std::string_view line) {
    const std::string_view text = line.substr(0, 8);
    if (text != last_text_.View()) {
      last_text_ = text;
      last_date_ = LineDate(line, defaults_);
    }
    return last_date_;
  }

 private:
  const datetime::DateDefaults defaults_;
  datetime::PictureString last_text_;  // empty at first, which no dated line's text is
  DayNumber last_date_ = BadDate;
};

// DAYS OLD as given, or the default with its warning; kFinishRun after the error line. A value
// outside 0..32767 is refused like junk: DOS kept its low 16 bits, so 40000 (keep everything) and
// -5 both became a cutoff after the last entry and purged the whole log.
Outcome ReadDaysOld(session::Run& run, std::optional<std::string_view> given,
                    std::int16_t& days_old) {
  if (!given) {
    run.PrintLine(std::string(session::kWarningPrefix) +
                  "no DAYS OLD specified on command line, defaulting to 7 days...");
    days_old = kDefaultDaysOld;
    return Outcome::kGoOn;
  }
  std::int64_t value = 0;
  if (text::ParseWholeNumber(*given, value) && value >= 0 &&
      value <= std::numeric_limits<std::int16_t>::max()) {
    days_old = static_cast<std::int16_t>(value);
    return Outcome::kGoOn;
  }
  return run.Fail(std::string(session::kErrorPrefix) + "DAYS OLD value invalid.");
}

// Steps back from `end`, the end of what the pass reads, one record at a time, to the last dated
// line (IsDatedLine, the forward pass's test), and reads its date into `date`. Like every
// positioning failure of the engine, a failure here ends the process at once, after the progress
// dots.
Outcome FindLastEntryDate(session::Run& run, dos::LineReader& source, Progress& progress,
                          const LogFacts& log, std::int64_t end, DayNumber& date) {
  constexpr std::string_view kP2 = "Seek error (p2), problem accessing caller log. ";
  Text line;
  for (std::int64_t distance = kLogRecordSize;; distance += kLogRecordSize) {
    progress.Step();
    const std::int64_t offset = end - distance;
    if (offset < 0) {
      const Outcome end = run.Fail(kP2, Outcome::kEndAtOnce);
      // Off the 64-byte grid the records read from the end are not the log's lines: no note.
      if (!log.out_of_sync) {
        PrintNote(run, "no line of caller log \"" + log.name.shown.Str() +
                           "\" has a \"-\" in its first seven characters, so it has no "
                           "dated line.");
      }
      return end;
    }
    if (!source.SeekTextFile(offset)) return run.Fail(kP2, Outcome::kEndAtOnce);
    run.Must(source.ReadLine(line), IoDirection::kRead, "read", log.name.shown.View());
    if (!IsDatedLine(line.View())) continue;
    date = LineDate(line.View(), run.date_defaults());
    if (date == BadDate) {
      const Outcome end =
          run.Fail("Bad date error, caller log dates not in proper format.", Outcome::kEndAtOnce);
      std::string note = "line ";
      note.append(std::to_string(offset / kLogRecordSize + 1)).append(" of caller log \"");
      note.append(log.name.shown.View())
          .append("\", the last one with a \"-\" in its first seven ");
      note.append("characters, has no date in its first eight: \"").append(line.View());
      note.append("\"");
      PrintNote(run, note);
      return end;
    }
    return Outcome::kGoOn;
  }
}

struct PassCounts {
  std::int64_t old_lines = 0;
  std::int64_t kept_lines = 0;
  Text first_kept_date;  // the first eight characters of the first kept line
};

// The forward pass's look at the lines of the old part: the first dated line that is young and
// does not contain "OFF" ends it. For /MOVE the first dated line also names the library log
// and fills in the move command's "#".
class OldPartEnd {
 public:
  OldPartEnd(const session::Run& run, bool move, MoveSetup& setup, DayNumber cutoff)
      : setup_(setup), cutoff_(cutoff), library_name_pending_(move), dates_(run.date_defaults()) {}

  bool EndsOldPart(std::string_view line) {
    if (!IsDatedLine(line)) return false;
    const DayNumber date = dates_.DateOf(line);
    if (library_name_pending_) NameLibraryLog(date);
    const bool young = date != BadDate && date > cutoff_;
    return young && !text::UpperText(Text(line)).Contains("OFF");
  }

 private:
  void NameLibraryLog(DayNumber date) {
    const datetime::PictureString name =
        datetime::DayNumberToPicture(setup_.library_log_name, date);
    const std::size_t hash = setup_.move_command.Find('#');
    if (hash != Text::npos) {
      setup_.move_command.Erase(hash);
      setup_.move_command.Insert(hash, name.View());
    }
    setup_.library_log_name = name.View();
    library_name_pending_ = false;
  }

  MoveSetup& setup_;
  const DayNumber cutoff_;
  bool library_name_pending_;
  LineDateReader dates_;
};

// Copies the kept part into `target` and, for /MOVE, the old part into the setup's MOVELOG.TMP,
// expanding the library log's name and the command's "#" at the first dated line.
class OldFromKeptPass final : public CutPass<OldFromKeptPass> {
 public:
  OldFromKeptPass(session::Run& run, bool move, dos::ComparingWriter& target, MoveSetup& setup,
                  DayNumber cutoff)
      : run_(run),
        move_(move),
        target_(target),
        setup_(setup),
        old_part_end_(run, move, setup, cutoff) {}

  PassCounts counts() const {
    return {lines_in_first(), lines_read() - lines_in_first(), first_kept_date_};
  }

 private:
  friend CutPass<OldFromKeptPass>;
  bool StartsSecond(std::string_view line, std::int64_t) {
    if (!old_part_end_.EndsOldPart(line)) return false;
    first_kept_date_ = line.substr(0, 8);
    return true;
  }
  void WriteFirst(std::string_view lines, bool as_line) {
    if (!move_) return;
    run_.Must(as_line ? setup_.move_out.WriteLine(lines) : setup_.move_out.WriteLines(lines),
              IoDirection::kWrite, "write", session::kMovedLinesName);
  }
  void WriteSecond(std::string_view lines, bool as_line) {
    run_.Must(as_line ? target_.WriteLine(lines) : target_.WriteLines(lines), IoDirection::kWrite,
              "write", session::kRewrittenLogName);
  }

  session::Run& run_;
  const bool move_;
  dos::ComparingWriter& target_;
  MoveSetup& setup_;
  OldPartEnd old_part_end_;
  Text first_kept_date_;  // the first eight characters of the first kept line
};

void Report(session::Run& run, bool move, const PassCounts& counts, const MoveSetup& setup) {
  if (!move) {
    run.PrintLine("Lines purged from caller log: " + std::to_string(counts.old_lines) +
                  ". Lines kept: " + std::to_string(counts.kept_lines) + ".");
    return;
  }
  run.PrintLine("Lines kept in current caller log: " + std::to_string(counts.kept_lines) + ".");
  run.PrintLine("Lines moved from caller log: " + std::to_string(counts.old_lines) +
                " to library log \"" + setup.library_log_name.Str() + "\". ");
}

// Where the cut lies, and for /MOVE the names the files would get.
void ReportDryRun(session::Run& run, bool move, const PassCounts& counts, const MoveSetup& setup,
                  DayNumber last_entry_date, std::int16_t days_old) {
  const std::string last_entry =
      datetime::DayNumberToPicture(kLineDatePicture, last_entry_date).Str();
  if (counts.kept_lines == 0) {
    run.PrintDryRunNote("no line is kept: no dated line without \"OFF\" is less than " +
                        std::to_string(days_old) + " days older than the last entry, " +
                        last_entry + ".");
  } else {
    run.PrintDryRunNote(
        "the first kept line is line " + std::to_string(counts.old_lines + 1) + ", dated " +
        counts.first_kept_date.Str() + ": the first dated line without \"OFF\" less than " +
        std::to_string(days_old) + " days older than the last entry, " + last_entry + ".");
  }
  if (move && counts.old_lines > 0) {
    run.PrintDryRunNote("library log \"" + setup.library_log_name.Str() + "\", archive \"" +
                        setup.archive_name.Str() + "\".");
  }
}

// For /MOVE: reads the move command file and checks the names it gives, before the log is opened.
Outcome PrepareMove(session::Run& run, Workspace& workspace, const LogFacts& log,
                    const PurgeRequest& request, MoveSetup& setup) {
  if (const Outcome read = ReadMoveCommandFile(run, workspace, request.move_command_file, setup);
      read != Outcome::kGoOn) {
    return read;
  }
  // The engine stops at any failure recorded so far, one of the automatic repair's included:
  // a log that repair could not put on the grid is not moved from.
  if (run.exit_level() != session::kExitSuccess) return Outcome::kFinishRun;
  return CheckMoveNames(run, log, setup);
}

// Finds the cutoff day, `days_old` days before the last entry's date (*last_entry_date), and
// leaves `source` at the log's start for the pass.
Outcome FindCutoff(session::Run& run, LogRewrite& rewrite, Progress& progress, const LogFacts& log,
                   DayNumber* last_entry_date) {
  dos::LineReader& source = rewrite.source();
  if (!source.SeekTextFile(log.size_bytes)) {
    return run.Fail("Seek error (p1), problem accessing caller log.", Outcome::kEndAtOnce);
  }
  progress.Start();
  // The last date is read back from the end of what the pass reads: the log as it was opened,
  // whole records that arrived since the log was measured included, but a record still being
  // written at its end (see LogRewrite) not looked into.
  const std::int64_t end = rewrite.ReadingEnd();
  if (const Outcome found = FindLastEntryDate(run, source, progress, log, end, *last_entry_date);
      found != Outcome::kGoOn) {
    return found;
  }
  if (!source.SeekTextFile(0)) {
    return run.Fail("Seek error (p3), problem accessing caller log.", Outcome::kEndAtOnce);
  }
  return Outcome::kGoOn;
}

// After the log was cut: for /MOVE the archiver's run on the library log, or its removal when
// no line moved; then the record of the library log (*pending, see pending_library.h) goes.
Outcome ArchiveMovedLines(session::Run& run, const PassCounts& counts, const MoveSetup& setup,
                          const LogRewrite& rewrite, RecordName* pending) {
  if (counts.old_lines > 0) {
    const Outcome archived =
        RunArchiveCommand(run, {.move_command = setup.move_command,
                                .library_log_name = setup.library_log_name,
                                .log_permissions = rewrite.snapshot().info.permissions});
    DropPendingLibrary(run.platform(), pending);
    return archived;
  }
  run.PrintLine("No lines moved, nothing added to library archive.");
  (void)run.platform().Remove(setup.library_log_name.View());
  DropPendingLibrary(run.platform(), pending);
  return Outcome::kGoOn;
}

}  // namespace

Outcome PurgeOrMoveEntries(session::Run& run, Workspace& workspace, const LogFacts& log,
                           const PurgeRequest& request) {
  const bool move = request.old_entries == OldEntries::kMove;
  run.PrintLine(move ? "Move old entries from the caller log into archive..."
                     : "Purge old entries from the caller log...");
  std::int16_t days_old = 0;
  if (const Outcome read = ReadDaysOld(run, request.days_old, days_old); read != Outcome::kGoOn) {
    return read;
  }
  MoveSetup setup(run.platform());
  if (const Outcome prepared =
          move ? PrepareMove(run, workspace, log, request, setup) : Outcome::kGoOn;
      prepared != Outcome::kGoOn) {
    return prepared;
  }
  LogRewrite rewrite(run, workspace, log);
  if (const Outcome opened = rewrite.Begin(); opened != Outcome::kGoOn) return opened;
  if (move) {
    // The library log holds the same calls: it is no more open than the log.
    (void)GiveLogAccess(run, setup.move_out.handle(), session::kMovedLinesName,
                        rewrite.snapshot().info);
    setup.move_out.WriteBackEarly();
  }
  Progress progress(run);
  DayNumber last_entry_date = BadDate;
  if (const Outcome found = FindCutoff(run, rewrite, progress, log, &last_entry_date);
      found != Outcome::kGoOn) {
    return found;
  }
  OldFromKeptPass pass(run, move, rewrite.target(), setup, last_entry_date - days_old);
  // The library log goes in place before the log is replaced, and again when the log is not.
  RecordName pending;
  const CompanionFile library{.channel = &setup.move_out,
                              .name = session::kMovedLinesName,
                              .final_name = setup.library_log_name.View(),
                              .record = &pending};
  if (const Outcome committed =
          rewrite.Commit(pass, progress, {.companion = move ? &library : nullptr});
      committed != Outcome::kGoOn) {
    return committed;
  }
  NoteLibraryToArchive(run.platform(), &pending);
  const PassCounts counts = pass.counts();
  run.PrintLine(" Done.");
  Report(run, move, counts, setup);
  ReportDryRun(run, move, counts, setup, last_entry_date, days_old);
  return move ? ArchiveMovedLines(run, counts, setup, rewrite, &pending) : Outcome::kGoOn;
}

}  // namespace zavo::logops
