// Parsing the move command file: its lines by the DOS text rules, then the checks in a fixed
// order, reporting only the first fault.
#include "ops/move_command_parse.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "datetime/picture.h"
#include "runtime/line_end_scan.h"

namespace zavo::logops {
namespace {

// The lines of bytes held in memory, as the line reader gives them from a file: a line ends at
// CR (with one LF after it), at LF or before a Ctrl-Z; at most 255 characters are kept; the
// text ends at the end of the bytes or at a Ctrl-Z.
class TextLines {
 public:
  explicit TextLines(std::string_view bytes) : rest_(bytes) {}

  bool AtEnd() const { return rest_.empty() || AtEndMark(); }
  bool AtEndMark() const {
    return !rest_.empty() && static_cast<unsigned char>(rest_.front()) == dos::kEndOfFileMark;
  }
  // The next line (empty at the end); `whole` tells whether its end lies in the bytes, so that
  // more bytes could not change it.
  Text Next(bool* whole) {
    const std::size_t length = dos::FindLineEnd(rest_.data(), rest_.size());
    const Text line(rest_.substr(0, std::min(length, Text::kCapacity)));
    *whole = length < rest_.size();
    if (!*whole || static_cast<unsigned char>(rest_[length]) == dos::kEndOfFileMark) {
      rest_.remove_prefix(length);
      return line;
    }
    const bool carriage_return = rest_[length] == '\r';
    rest_.remove_prefix(length + 1);
    if (carriage_return) {
      // Whether an LF follows is known only with the byte after the CR.
      *whole = !rest_.empty();
      if (!rest_.empty() && rest_.front() == '\n') rest_.remove_prefix(1);
    }
    return line;
  }

 private:
  std::string_view rest_;  // the bytes not yet taken
};

// The next line, empty once the text has ended; counted in *lines when the text still had it.
Text NextLine(TextLines& text, int* lines) {
  if (text.AtEnd()) return Text();
  bool whole = false;
  ++*lines;
  return text.Next(&whole);
}

MoveCommandFault Refusal(std::string message) { return {std::move(message), true, ""}; }

MoveCommandFault LongName(std::string_view what, std::size_t capacity) {
  return Refusal(std::string(what) + " is longer than " + std::to_string(capacity) +
                 " characters.");
}

// The fault of an empty line `number` (`what`) of the file `shown`: whether the file has that
// line at all.
MoveCommandFault EmptyLine(std::string message, std::string_view shown, int number,
                           std::string_view what, int lines) {
  std::string note = "line " + std::to_string(number) + " of move command file \"";
  note.append(shown).append("\", ").append(what);
  if (lines >= number) {
    note.append(", is empty.");
  } else if (lines == 0) {
    note.append(", is missing: the file is empty.");
  } else {
    note.append(", is missing: the file ends after line ").append(std::to_string(lines));
    note.append(".");
  }
  return {std::move(message), false, std::move(note)};
}

// The fault of a placeholder that line 1, the archiver command, does not hold.
MoveCommandFault MissingMark(std::string message, std::string_view shown, char mark,
                             const Text& command) {
  std::string note = "line 1 of move command file \"";
  note.append(shown).append("\", the archiver command, holds no \"").append(1, mark);
  note.append("\": \"").append(command.View()).append("\"");
  return {std::move(message), false, std::move(note)};
}

// Each name takes the place of its one-character mark; a command cut to fit would name other
// files.
bool FitsInCommand(const Text& command, std::size_t name_size) {
  return command.Size() - 1 + name_size <= Text::kCapacity;
}

}  // namespace

MoveCommandParse ParseMoveCommandFile(std::string_view bytes, std::string_view shown,
                                      datetime::DayNumber today) {
  constexpr std::size_t kPictureCapacity = datetime::PictureString::kCapacity;
  TextLines text(bytes);
  int lines = 0;
  MoveCommandLines parsed;
  parsed.move_command = NextLine(text, &lines);
  parsed.archive_picture = NextLine(text, &lines);
  if (parsed.archive_picture.Empty()) {
    return EmptyLine("archive file not specified in move command file.", shown, 2,
                     "the archive name", lines);
  }
  // A file-name picture longer than a picture holds would be cut, and name another file.
  if (parsed.archive_picture.Size() > kPictureCapacity) {
    return LongName("archive file name", kPictureCapacity);
  }
  parsed.archive_name = datetime::DayNumberToPicture(parsed.archive_picture, today).View();
  const std::size_t dollar = parsed.move_command.Find('$');
  if (dollar == Text::npos) {
    return MissingMark("no archive filename specified in move command file.", shown, '$',
                       parsed.move_command);
  }
  if (!FitsInCommand(parsed.move_command, parsed.archive_name.Size())) {
    return LongName("move command", Text::kCapacity);
  }
  parsed.move_command.Erase(dollar);
  parsed.move_command.Insert(dollar, parsed.archive_name.View());
  parsed.library_log_name = NextLine(text, &lines);
  if (parsed.library_log_name.Empty()) {
    return EmptyLine("log library file not specified in move command file.", shown, 3,
                     "the library log name", lines);
  }
  if (parsed.library_log_name.Size() > kPictureCapacity) {
    return LongName("library log name", kPictureCapacity);
  }
  // A "#" that came in with the archive name counts: the engine replaces the first "#".
  if (!parsed.move_command.Contains('#')) {
    return MissingMark("no caller log library filename specified in move command file.", shown, '#',
                       parsed.move_command);
  }
  // The library log's name has its picture's length.
  if (!FitsInCommand(parsed.move_command, parsed.library_log_name.Size())) {
    return LongName("move command", Text::kCapacity);
  }
  return parsed;
}

bool HoldsMoveCommandLines(std::string_view bytes) {
  TextLines text(bytes);
  for (int line = 0; line < 3; ++line) {
    if (text.AtEndMark()) return true;
    if (text.AtEnd()) return false;
    bool whole = false;
    text.Next(&whole);
    if (!whole) return false;
  }
  return true;
}

}  // namespace zavo::logops
