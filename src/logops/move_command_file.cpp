// Reading and checking the move command file of /MOVE.
//
// The checks run in a fixed order and report only the first fault. Some faults return to the
// engine, others end the run here; the output and the exit code are the same either way. The
// command file is open only within this call, and "MOVELOG.TMP" is created last, so no failure
// leaves a file of its own behind.
#include "logops/move_command_file.h"

#include <string>
#include <string_view>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "dos/file_queries.h"
#include "driver/messages.h"
#include "logops/log_refusals.h"
#include "logops/run_locks.h"

namespace zavo::logops {
namespace {

constexpr std::string_view kDefaultMoveCommandFile = "move.cmd";

// Prints the error line and records the failure; the caller returns or ends the run.
void ReportFault(driver::Run& run, std::string_view text) {
  run.PrintLine(std::string(driver::kErrorPrefix).append(text));
  run.SetFailed();
}

[[noreturn]] void EndWithFault(driver::Run& run, std::string_view text) {
  ReportFault(run, text);
  run.FinishRun();
}

// Reads the next line of the file (empty once the file has ended); a read error ends the run.
Text ReadCommandFileLine(driver::Run& run, dos::TextChannel& file, const Text& path) {
  Text line;
  run.Must(file.ReadLine(line), dos::IoDirection::kRead, "read", path.View());
  return line;
}

// A file-name picture longer than a picture holds would be cut, and name another file.
void RefuseLongPicture(driver::Run& run, std::string_view what, const Text& picture) {
  if (picture.Size() > datetime::PictureString::kCapacity) {
    RefuseLongName(run, what, datetime::PictureString::kCapacity);
  }
}

}  // namespace

void ReadMoveCommandFile(driver::Run& run, MoveSetup& setup) {
  if (run.ParameterCount() >= 4) {
    if (run.Parameter(4).size() > Text::kCapacity) {
      RefuseLongName(run, "move command file path", Text::kCapacity);
    }
    setup.move_command_file_path = run.Parameter(4);
  } else {
    run.PrintLine(std::string(driver::kWarningPrefix) +
                  "no move command file specified. Using default: \"MOVE.CMD\"");
    setup.move_command_file_path = kDefaultMoveCommandFile;
  }
  const Text& path = setup.move_command_file_path;
  RefuseReservedName(run, "move command file", path.View(), path.View());
  if (!dos::FileIsPresent(run.platform(), path.View())) {
    ReportFault(run, "move command file \"" + path.Str() + "\" not found.");
    return;
  }
  dos::TextChannel file(run.platform());
  if (!file.OpenRead(path.View()).ok()) {
    EndWithFault(run, "could not open move command file \"" + path.Str() + "\".");
  }

  setup.move_command = ReadCommandFileLine(run, file, path);
  const Text archive_picture = ReadCommandFileLine(run, file, path);
  if (archive_picture.Empty()) {
    EndWithFault(run, "archive file not specified in move command file.");
  }
  RefuseLongPicture(run, "archive file name", archive_picture);
  const datetime::PictureString archive_name =
      datetime::DayNumberToPicture(archive_picture, datetime::TodayNumber(run.platform()));
  const std::size_t dollar = setup.move_command.Find('$');
  if (dollar == Text::npos) {
    ReportFault(run, "no archive filename specified in move command file.");
    return;
  }
  // Each name takes the place of its one-character mark; a command cut to fit would name
  // other files.
  std::size_t command_size = setup.move_command.Size() - 1 + archive_name.Size();
  if (command_size > Text::kCapacity) RefuseLongName(run, "move command", Text::kCapacity);
  setup.move_command.Erase(dollar);
  setup.move_command.Insert(dollar, archive_name.View());
  setup.archive_name = archive_name.View();

  setup.library_log_name = ReadCommandFileLine(run, file, path);
  if (setup.library_log_name.Empty()) {
    EndWithFault(run, "log library file not specified in move command file.");
  }
  RefuseLongPicture(run, "library log name", setup.library_log_name);
  // A "#" that came in with the archive name counts: the engine replaces the first "#".
  if (!setup.move_command.Contains('#')) {
    ReportFault(run, "no caller log library filename specified in move command file.");
    return;
  }
  // The library log's name has its picture's length.
  command_size = setup.move_command.Size() - 1 + setup.library_log_name.Size();
  if (command_size > Text::kCapacity) RefuseLongName(run, "move command", Text::kCapacity);
  run.Must(file.Close(), dos::IoDirection::kOther, "close", path.View());

  if (!setup.move_out.CreateFresh(driver::kMovedLinesName).ok()) {
    EndWithFault(run, "could not create temporary caller log \"" +
                          std::string(driver::kMovedLinesName) + "\".");
  }
}

}  // namespace zavo::logops
