// Opening the log and the file an operation writes.
#include "logops/open_log_pair.h"

#include <string>

#include "logops/notes.h"
#include "session/messages.h"
#include "text/upper_case.h"

namespace zavo::logops {

// The log is opened before the output file is created, so a log that cannot be opened leaves an
// existing `file_name` untouched.
session::Outcome OpenLogPair(session::Run& run, const LogFacts& log, std::string_view file_name,
                             dos::TextChannel& source, dos::TextChannel& target,
                             dos::FileInfo* log_at_start) {
  const std::string_view log_path = log.path.View();
  if (!source.OpenRead(log.file.View()).ok()) {
    return run.Fail(std::string(session::kErrorPrefix) + "could not open caller log \"" +
                    std::string(log_path) + "\".");
  }
  // Queried through the open handle, so the facts belong to the file being read even if its name
  // passes to another file.
  run.Must(run.platform().StatHandle(source.handle(), log_at_start), dos::IoDirection::kOther,
           "stat", log_path);
  // Only the message gets the upper-cased name; its temporary Text lives until the call returns,
  // which keeps the view valid.
  if (const dos::Status created = target.CreateFresh(file_name); !created.ok()) {
    // Shown upper-cased, as every name formed from the log path is.
    return FailCreatingOutputFile(run, text::UpperText(Text(file_name)).View(), file_name, created);
  }
  return session::Outcome::kGoOn;
}

session::Outcome FailCreatingOutputFile(session::Run& run, std::string_view shown,
                                        std::string_view name, dos::Status status) {
  // Fail comes first so that the note follows its error line; the outcome is kept for the return.
  const session::Outcome end =
      run.Fail(std::string(session::kErrorPrefix) + "could not create temporary caller log \"" +
               std::string(shown) + "\".");
  NoteCreateFailure(run, shown, name, status);
  return end;
}

}  // namespace zavo::logops
