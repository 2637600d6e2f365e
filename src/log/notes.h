// Notes: the line "Note: ..." that follows a message of the DOS program where that message gives
// no reason, and the pieces the notes share. A note only adds a line; the message before it
// stays as it was.
#ifndef ZAVO_LOG_NOTES_H_
#define ZAVO_LOG_NOTES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/platform.h"
#include "session/run.h"

namespace zavo::logops {

// Prints "Note: " + `text` on a line of its own, its control bytes escaped
// (text::EscapeControlBytes): a note quotes names and lines of files and other processes.
void PrintNote(session::Run& run, std::string_view text);

// The full name of the directory that holds `file` (the current directory for a bare name), as
// the platform gives it, or the directory part of `file` when it cannot.
std::string DirectoryOf(session::Run& run, std::string_view file);

// After "could not create ... "SHOWN"": where the file `file` (`shown` in messages) was to be
// made and why it was not.
void NoteCreateFailure(session::Run& run, std::string_view shown, std::string_view file,
                       dos::Status status);

// The note after a failed replacement of the caller log `shown`: why it failed, escaped as
// PrintNote escapes it.
std::string ReplaceFailureNote(std::string_view shown, std::string_view reason);

// After "problem checking free space ...": the directory and why its free space is not known.
void NoteUnreadableFreeSpace(session::Run& run, std::string_view directory, dos::Status status);

// After a refusal for want of free space: how much is needed in `directory` and how much is free.
void NoteFreeSpace(session::Run& run, std::string_view directory, std::int64_t needed,
                   std::int64_t free);

}  // namespace zavo::logops

#endif  // ZAVO_LOG_NOTES_H_
