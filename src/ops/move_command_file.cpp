// Reading and checking the move command file of /MOVE.
//
// The checks run in a fixed order and report only the first fault. The command file is open only
// within this call, and "MOVELOG.TMP" is created last, so no failure leaves a file of its own
// behind.
#include "ops/move_command_file.h"

#include <string>
#include <string_view>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "log/log_refusals.h"
#include "log/notes.h"
#include "owners/change_checks.h"
#include "replace/log_rewrite.h"
#include "replace/run_locks.h"
#include "runtime/file_queries.h"
#include "session/messages.h"

namespace zavo::logops {
namespace {

using session::Outcome;

constexpr std::string_view kDefaultMoveCommandFile = "move.cmd";

// Prints the error line and records the failure, for the caller to return.
Outcome Fault(session::Run& run, std::string_view text) {
  return run.Fail(std::string(session::kErrorPrefix).append(text));
}

// Reads the next line of the file (empty once the file has ended) and counts it in *lines when
// the file still had it; a read error ends the run.
Text ReadCommandFileLine(session::Run& run, dos::LineReader& file, const Text& path, int* lines) {
  bool at_end = false;
  run.Must(file.AtEnd(&at_end), dos::IoDirection::kRead, "read", path.View());
  Text line;
  if (at_end) return line;
  run.Must(file.ReadLine(line), dos::IoDirection::kRead, "read", path.View());
  ++*lines;
  return line;
}

// After the message on line `number` (`what`), which is empty: whether the file has that line.
void NoteEmptyLine(session::Run& run, const Text& path, int number, std::string_view what,
                   int lines) {
  std::string note = "line " + std::to_string(number) + " of move command file \"";
  note.append(path.View()).append("\", ").append(what);
  if (lines >= number) {
    note.append(", is empty.");
  } else if (lines == 0) {
    note.append(", is missing: the file is empty.");
  } else {
    note.append(", is missing: the file ends after line ").append(std::to_string(lines));
    note.append(".");
  }
  PrintNote(run, note);
}

// After the message on a placeholder that line 1, the archiver command, does not hold.
void NoteMissingMark(session::Run& run, const Text& path, char mark, const Text& command) {
  std::string note = "line 1 of move command file \"";
  note.append(path.View()).append("\", the archiver command, holds no \"").append(1, mark);
  note.append("\": \"").append(command.View()).append("\"");
  PrintNote(run, note);
}

// A file-name picture longer than a picture holds would be cut, and name another file.
Outcome RefuseLongPicture(session::Run& run, std::string_view what, const Text& picture) {
  if (picture.Size() > datetime::PictureString::kCapacity) {
    return RefuseLongName(run, what, datetime::PictureString::kCapacity);
  }
  return Outcome::kGoOn;
}

}  // namespace

Outcome ReadMoveCommandFile(session::Run& run, Workspace& workspace,
                            std::optional<std::string_view> given_path, MoveSetup& setup) {
  if (given_path) {
    if (given_path->size() > Text::kCapacity) {
      return RefuseLongName(run, "move command file path", Text::kCapacity);
    }
    setup.move_command_file_path = *given_path;
  } else {
    run.PrintLine(std::string(session::kWarningPrefix) +
                  "no move command file specified. Using default: \"MOVE.CMD\"");
    setup.move_command_file_path = kDefaultMoveCommandFile;
  }
  const Text& path = setup.move_command_file_path;
  if (const Outcome refused =
          RefuseReservedName(run, "move command file", path.View(), path.View());
      refused != Outcome::kGoOn) {
    // The clean-up would remove the very file that carries the name.
    workspace.GiveUpTemporaryFiles();
    return refused;
  }
  if (!dos::FileIsPresent(run.platform(), path.View())) {
    return Fault(run, "move command file \"" + path.Str() + "\" not found.");
  }
  if (const Outcome refused =
          RefuseChangeableFile(run, "move command file", path.View(), path.View());
      refused != Outcome::kGoOn) {
    return refused;
  }
  if (const Outcome refused = RefuseChangeableInterpreter(run, workspace);
      refused != Outcome::kGoOn) {
    return refused;
  }
  dos::LineReader file(run.platform());
  if (!file.OpenRead(path.View()).ok()) {
    return Fault(run, "could not open move command file \"" + path.Str() + "\".");
  }

  int lines = 0;
  setup.move_command = ReadCommandFileLine(run, file, path, &lines);
  const Text archive_picture = ReadCommandFileLine(run, file, path, &lines);
  if (archive_picture.Empty()) {
    const Outcome end = Fault(run, "archive file not specified in move command file.");
    NoteEmptyLine(run, path, 2, "the archive name", lines);
    return end;
  }
  if (const Outcome refused = RefuseLongPicture(run, "archive file name", archive_picture);
      refused != Outcome::kGoOn) {
    return refused;
  }
  const datetime::PictureString archive_name =
      datetime::DayNumberToPicture(archive_picture, datetime::TodayNumber(run.platform()));
  const std::size_t dollar = setup.move_command.Find('$');
  if (dollar == Text::npos) {
    const Outcome end = Fault(run, "no archive filename specified in move command file.");
    NoteMissingMark(run, path, '$', setup.move_command);
    return end;
  }
  // Each name takes the place of its one-character mark; a command cut to fit would name
  // other files.
  std::size_t command_size = setup.move_command.Size() - 1 + archive_name.Size();
  if (command_size > Text::kCapacity) {
    return RefuseLongName(run, "move command", Text::kCapacity);
  }
  setup.move_command.Erase(dollar);
  setup.move_command.Insert(dollar, archive_name.View());
  setup.archive_name = archive_name.View();
  setup.archive_picture = archive_picture;

  setup.library_log_name = ReadCommandFileLine(run, file, path, &lines);
  if (setup.library_log_name.Empty()) {
    const Outcome end = Fault(run, "log library file not specified in move command file.");
    NoteEmptyLine(run, path, 3, "the library log name", lines);
    return end;
  }
  if (const Outcome refused = RefuseLongPicture(run, "library log name", setup.library_log_name);
      refused != Outcome::kGoOn) {
    return refused;
  }
  // A "#" that came in with the archive name counts: the engine replaces the first "#".
  if (!setup.move_command.Contains('#')) {
    const Outcome end =
        Fault(run, "no caller log library filename specified in move command file.");
    NoteMissingMark(run, path, '#', setup.move_command);
    return end;
  }
  // The library log's name has its picture's length.
  command_size = setup.move_command.Size() - 1 + setup.library_log_name.Size();
  if (command_size > Text::kCapacity) {
    return RefuseLongName(run, "move command", Text::kCapacity);
  }
  run.Must(file.Close(), dos::IoDirection::kOther, "close", path.View());
  if (const Outcome refused = RefuseExposedMoveTargets(run, workspace, setup.archive_name.View(),
                                                       setup.library_log_name.View());
      refused != Outcome::kGoOn) {
    return refused;
  }

  if (const dos::Status created = setup.move_out.CreateFresh(session::kMovedLinesName);
      !created.ok()) {
    return FailCreatingOutputFile(run, session::kMovedLinesName, session::kMovedLinesName, created);
  }
  return Outcome::kGoOn;
}

}  // namespace zavo::logops
