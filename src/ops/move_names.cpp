// Looking at the names of the library log and the archive before /MOVE moves anything.
#include "ops/move_names.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "dos/platform.h"
#include "log/log_line.h"
#include "log/log_name.h"
#include "log/notes.h"
#include "runtime/line_reader.h"
#include "session/messages.h"
#include "text/control_bytes.h"

namespace zavo::logops {
namespace {

// The log's first dated line (IsDatedLine) and its number from 1; number 0 when there is none.
struct FirstDatedLine {
  std::int64_t number = 0;
  Text text;
};

FirstDatedLine FindFirstDatedLine(session::Run& run, const LogName& log) {
  const std::string_view shown = log.shown.View();
  dos::LineReader reader(run.platform());
  run.Must(reader.OpenRead(log.file.View()), dos::IoDirection::kOther, "open", shown);
  FirstDatedLine first;
  for (std::int64_t number = 1;; ++number) {
    bool at_end = false;
    run.Must(reader.AtEnd(&at_end), dos::IoDirection::kRead, "read", shown);
    if (at_end) break;
    run.Must(reader.ReadLine(first.text), dos::IoDirection::kRead, "read", shown);
    if (IsDatedLine(first.text.View())) {
      first.number = number;
      break;
    }
  }
  run.Must(reader.Close(), dos::IoDirection::kOther, "close", shown);
  return first;
}

// The same name every night: the second night's library log finds the first one's in place.
void NoteSameNameEveryNight(session::Run& run, std::string_view picture) {
  std::string note = "library log picture \"";
  note.append(text::EscapeControlBytes(picture))
      .append("\" holds no date letters (m, d, y), so every night names ");
  note.append("the same library log; a night that finds it still there ends with Runtime error 5.");
  PrintNote(run, note);
}

// Prints the note on `name` when it has one.
void NoteUnwantedName(session::Run& run, std::string_view what, std::string_view name,
                      std::string_view picture) {
  if (const std::string note = UnwantedNameNote(what, name, picture); !note.empty()) {
    PrintNote(run, note);
  }
}

}  // namespace

bool PictureHasDateLetters(std::string_view picture) {
  return picture.substr(0, datetime::PictureString::kCapacity).find_first_of("mdyMDY") !=
         std::string_view::npos;
}

std::string UnwantedNameNote(std::string_view what, std::string_view name,
                             std::string_view picture) {
  constexpr std::size_t npos = std::string_view::npos;
  std::string note(what);
  note.append(" name \"").append(text::EscapeControlBytes(name)).append("\" holds ");
  const std::size_t blank = name.find_first_of(' ');
  std::size_t control = 0;
  while (control < name.size() && static_cast<unsigned char>(name[control]) >= 32 &&
         name[control] != 127) {
    ++control;
  }
  if (blank != npos) {
    note.append("a blank, which a command may take for the end of the name");
    // An upper-case field letter gives a blank in place of a leading zero.
    if (blank < picture.size() && std::string_view("MDY").find(picture[blank]) != npos) {
      note.append(": upper-case date letters in picture \"")
          .append(text::EscapeControlBytes(picture));
      note.append("\" give blanks for leading zeros, lower-case ones give zeros");
    }
    return note.append(".");
  }
  if (control < name.size()) return note.append("a control character.");
  const std::size_t refused = dos::FirstRefusedNameCharacter(name);
  if (refused == npos) return {};
  note.append("\"").append(1, name[refused]).append("\", which the system refuses in a file name.");
  return note;
}

session::Outcome CheckMoveNames(session::Run& run, const LogFacts& log, const MoveSetup& setup) {
  const std::string_view picture = setup.library_log_name.View();
  const bool dated_name = PictureHasDateLetters(picture);
  // Without a dated line the scan for the last date fails later, and no name is made.
  const FirstDatedLine first = FindFirstDatedLine(run, log.name);
  const datetime::DayNumber date =
      first.number == 0 ? datetime::BadDate : LineDate(first.text.View(), run.date_defaults());
  if (first.number != 0 && dated_name && date == datetime::BadDate) {
    std::string line(session::kErrorPrefix);
    line.append("line ").append(std::to_string(first.number)).append(" of caller log \"");
    line.append(log.name.shown.View())
        .append("\", its first dated line, has no valid date to name ");
    line.append("the library log: \"")
        .append(text::EscapeControlBytes(first.text.View()))
        .append("\". Nothing done.");
    return run.Fail(line);
  }
  NoteUnwantedName(run, "archive", setup.archive_name.View(), setup.archive_picture.View());
  if (first.number == 0) return session::Outcome::kGoOn;
  NoteUnwantedName(run, "library log", datetime::DayNumberToPicture(picture, date).View(), picture);
  if (!dated_name) NoteSameNameEveryNight(run, picture);
  return session::Outcome::kGoOn;
}

}  // namespace zavo::logops
