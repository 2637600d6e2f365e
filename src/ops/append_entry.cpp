// The append operation: one entry line, stamped unless /NOINFO, and a separator with /MARKER.
#include "ops/append_entry.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "log/log_line.h"
#include "log/log_name.h"
#include "log/log_refusals.h"
#include "log/notes.h"
#include "log/progress.h"
#include "owners/change_checks.h"
#include "replace/file_placement.h"
#include "replace/held_write.h"
#include "runtime/entry_append.h"
#include "runtime/read_full.h"
#include "session/messages.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

// What parameters 3 and later ask for: the two switches and the message words.
struct EntryRequest {
  bool add_marker = false;  // /MARKER: a separator line follows the entry
  bool no_info = false;     // /NOINFO: the entry has no date and time stamp
  Text entry_text;          // the message words, each followed by one blank
};

// "mm-dd-yy (hh:mm)  ": the date is read before the time.
Text EntryStamp(dos::Clock& clock) {
  Text stamp(datetime::DayNumberToPicture("mm-dd-yy", datetime::TodayNumber(clock)).View());
  stamp.Append(" (");
  stamp.Append(datetime::SecondsToPicture("hh:mm", datetime::NowSeconds(clock)).View());
  stamp.Append(")  ");
  return stamp;
}

// A parameter as DOS could deliver it: a byte below 32 (a tab, CR, LF, Ctrl-Z) separates words
// as a blank does, so none of them reaches the log, where it would end the line or the file.
Text WordsOfParameter(std::string_view parameter) {
  Text word(parameter);
  for (std::size_t i = 0; i < word.Size(); ++i) {
    if (word.Code(i) < ' ') word[i] = ' ';
  }
  return word;
}

// A word that contains a switch anywhere, in any letter case, is that switch; every other word
// is part of the message as typed.
EntryRequest ReadEntryRequest(std::span<const std::string> words) {
  EntryRequest request;
  for (const std::string& given : words) {
    const Text word = WordsOfParameter(given);
    const Text upper = text::UpperText(word);
    if (upper.Contains("/MARKER")) {
      request.add_marker = true;
    } else if (upper.Contains("/NOINFO")) {
      request.no_info = true;
    } else {
      request.entry_text.Append(word.View());
      request.entry_text.Append(' ');
    }
  }
  return request;
}

// The shell has already taken away quotation marks typed around the message, so only a pair
// that is still there, at both ends, is removed.
void RemoveSurroundingQuotes(Text& message) {
  if (message.Empty() || message[0] != '"' || message[message.Size() - 1] != '"') return;
  message.Truncate(message.Size() - 1);
  message.Erase(0);
}

// The error line and its note for a log that could not be opened for append (`opened`).
session::Outcome RefuseUnopenedLog(session::Run& run, const LogName& log, dos::Status opened) {
  const Text& shown = log.shown;
  const session::Outcome end =
      run.Fail(std::string(session::kErrorPrefix) + "could not open caller log \"" + shown.Str() +
               "\" for append.");
  dos::FileInfo info;
  const bool read_only = run.platform().StatPath(log.file.View(), &info).ok() &&
                         info.kind == dos::FileKind::kRegular && !info.owner_writable;
  PrintNote(run, "caller log \"" + shown.Str() + "\" could not be opened for append: " +
                     (read_only ? std::string("it is read-only (its owner write bit is clear)")
                                : dos::ErrorText(opened.host_error())) +
                     ".");
  return end;
}

// The entry line that `request` asks for, stamped with `stamp` unless /NOINFO; nothing when the
// request holds no message.
std::optional<Text> FormEntry(const EntryRequest& request, const Text& stamp) {
  Text message = text::TrimBlanks(request.entry_text);
  if (message.Empty()) return std::nullopt;
  RemoveSurroundingQuotes(message);
  Text entry = request.no_info ? Text("      ZAVO: ") : stamp + "ZAVO: ";
  entry.Append(message.View());
  FitLineToWidth(entry);
  return entry;
}

// Opens the log for append into `target`, which must be the log's file that the run holds
// (another program may have put a new file under the name since), and closes the run's handle
// on it: `target` is then the run's only handle on the log, as a hold on other opens needs.
session::Outcome OpenForAppend(session::Run& run, Workspace& workspace, const LogName& log,
                               dos::EntryAppend& target) {
  // Without the log's lock the entry goes only where the BBS's own records go: at the end.
  if (workspace.log_lock_missing() != 0) target.KeepEndMark();
  std::int64_t text_after_mark = -1;
  if (const dos::Status opened = target.Open(log.file.View(), &text_after_mark); !opened.ok()) {
    return RefuseUnopenedLog(run, log, opened);
  }
  if (text_after_mark >= 0) return RefuseTextAfterEndMarkAt(run, log.shown.View(), text_after_mark);
  if (target.EndsInMark()) {
    return Refuse(run, "caller log \"" + log.shown.Str() +
                           "\" ends in an end-of-file mark, which only a run that holds the "
                           "log's lock file may cut, and this user may not create files in the "
                           "log's directory; let it create files there, or run ZAVO as the "
                           "directory's owner.");
  }
  // The run's own handle on the log, where handles stay whole across a replacement (the repair's).
  const std::optional<dos::FileId> held =
      run.platform().HandlesSurviveRenames() ? workspace.log_handle() : std::nullopt;
  if (held) {
    dos::FileInfo checked;
    dos::FileInfo opened;
    run.Must(run.platform().StatHandle(*held, &checked), dos::IoDirection::kOther, "stat",
             log.shown.View());
    run.Must(run.platform().StatHandle(target.handle(), &opened), dos::IoDirection::kOther, "stat",
             log.shown.View());
    if (!SameFile(checked, opened)) {
      target.Abandon();
      return RefuseChangedLog(run, log.shown.View());
    }
  }
  (void)workspace.SwapLogHandle(dos::File());
  return session::Outcome::kGoOn;
}

// Writes the entry (and with /MARKER the separator) through `target`, flushes and closes it.
void WriteEntry(session::Run& run, dos::EntryAppend& target, const Text& shown, const Text& entry,
                bool add_marker) {
  const bool held = HoldOpensOnceFree(run.platform(), target.handle());
  // A failed write or flush takes the entry back, so no half entry is left, but only where
  // nothing follows it: what another program appended after it is never cut.
  const auto must = [&](dos::Status status, std::string_view action) {
    if (!status.ok() && target.LeftInPlace()) {
      run.EndOpenLine();
      PrintNote(run, "the entry stays in caller log \"" + shown.Str() +
                         "\": another program wrote to the log after it.");
    }
    run.Must(status, dos::IoDirection::kWrite, action, shown.View());
  };
  target.AddLine(entry.View());
  if (add_marker) target.AddLine(SeparatorLine().View());
  must(target.Sync(), "flush");
  // A failed release leaves the opens held until the close just after.
  if (held) (void)run.platform().ReleaseOpens(target.handle());
  must(target.Close(), "close");
}

}  // namespace

session::Outcome AppendEntry(session::Run& run, Workspace& workspace, const LogFacts& log,
                             std::span<const std::string> words) {
  const LogName& name = log.name;
  run.PrintLine("Append entry-like text to the caller log...");
  const Text stamp = EntryStamp(run.platform());
  const EntryRequest request = ReadEntryRequest(words);
  const std::optional<Text> entry = FormEntry(request, stamp);
  if (!entry) {
    return run.Fail(std::string(session::kErrorPrefix) + "no message specified on command line.");
  }
  if (const session::Outcome refused =
          RefuseForeignHardLink(run, name.file.View(), name.shown.View());
      refused != session::Outcome::kGoOn) {
    return refused;
  }
  Progress progress(run);
  progress.Start();
  dos::EntryAppend target(run.platform());
  if (const session::Outcome opened = OpenForAppend(run, workspace, name, target);
      opened != session::Outcome::kGoOn) {
    return opened;
  }
  WriteEntry(run, target, name.shown, *entry, request.add_marker);
  run.PrintLine(" Done.");
  run.PrintDryRunNote("/APPEND would add the line \"" + entry->Str() + "\"" +
                      (request.add_marker ? " and a separator line." : "."));
  return session::Outcome::kGoOn;
}

}  // namespace zavo::logops
