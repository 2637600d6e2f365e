// The note lines and their shared pieces.
#include "log/notes.h"

#include "session/messages.h"
#include "text/control_bytes.h"
#include "text/string_helpers.h"

namespace zavo::logops {

void PrintNote(session::Run& run, std::string_view text) {
  // A line left open on the console is ended first, so that the note starts on a line of its own.
  run.EndOpenLine();
  run.Print(session::kNotePrefix);
  // Only `text` is escaped, and that happens here, so callers pass names raw; escaping them
  // beforehand would do it twice.
  run.PrintLine(text::EscapeControlBytes(text));
}

std::string DirectoryOf(session::Run& run, std::string_view file) {
  std::string directory;
  // The qualified call in the fallback bypasses any override and runs the base class's own
  // version. Its status is dropped, so a caller gets whatever it left in `directory`, which may be
  // empty.
  if (!run.platform().DirectoryName(file, &directory).ok()) {
    (void)run.platform().Platform::DirectoryName(file, &directory);
  }
  return directory;
}

void NoteCreateFailure(session::Run& run, std::string_view shown, std::string_view file,
                       dos::Status status) {
  // Built by appending: GCC 12 misreads a chain of concatenations here as an overlapping copy.
  std::string note = "\"";
  // The name comes from `shown` but the directory from `file`, so the two may differ in spelling.
  note.append(text::FileNamePart(shown)).append("\" could not be created in \"");
  note.append(DirectoryOf(run, file));
  note.append("\": ").append(dos::ErrorText(status.host_error())).append(".");
  PrintNote(run, note);
}

std::string ReplaceFailureNote(std::string_view shown, std::string_view reason) {
  std::string note(session::kNotePrefix);
  note.append("caller log \"").append(shown).append("\" could not be replaced: ");
  note.append(reason).append(".");
  // The finished line is returned, not printed, so it is escaped here, prefix included, and must
  // not go through PrintNote as well.
  return text::EscapeControlBytes(note);
}

void NoteUnreadableFreeSpace(session::Run& run, std::string_view directory, dos::Status status) {
  std::string note = "the free space of \"";
  note.append(directory).append("\" could not be read: ");
  note.append(dos::ErrorText(status.host_error())).append(".");
  PrintNote(run, note);
}

void NoteFreeSpace(session::Run& run, std::string_view directory, std::int64_t needed,
                   std::int64_t free) {
  // `needed` arrives already multiplied: for a log of 1000 bytes the caller passes 1500, and the
  // text only explains the figure.
  std::string note = std::to_string(needed);
  note.append(" bytes are needed in \"").append(directory);
  note.append("\" (one and a half times the log's size); ").append(std::to_string(free));
  note.append(" are free.");
  PrintNote(run, note);
}

}  // namespace zavo::logops
