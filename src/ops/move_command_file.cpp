// Reading and checking the move command file of /MOVE.
//
// The checks run in a fixed order and report only the first fault. The command file is open only
// within this call, and "MOVELOG.TMP" is created last, so no failure leaves a file of its own
// behind.
#include "ops/move_command_file.h"

#include <string>
#include <string_view>
#include <variant>

#include "datetime/calendar.h"
#include "dos/file.h"
#include "log/log_refusals.h"
#include "log/notes.h"
#include "ops/move_command_parse.h"
#include "owners/change_checks.h"
#include "replace/log_rewrite.h"
#include "replace/run_locks.h"
#include "runtime/file_queries.h"
#include "runtime/line_reader.h"
#include "session/messages.h"

namespace zavo::logops {
namespace {

using session::Outcome;

constexpr std::string_view kDefaultMoveCommandFile = "move.cmd";

// Prints the error line and records the failure, for the caller to return.
Outcome Fault(session::Run& run, std::string_view text) {
  return run.Fail(std::string(session::kErrorPrefix).append(text));
}

// Takes the path given (parameter 4), or "move.cmd" with a warning when there is none.
Outcome TakePath(session::Run& run, std::optional<std::string_view> given_path, Text* path) {
  if (!given_path) {
    run.PrintLine(std::string(session::kWarningPrefix) +
                  "no move command file specified. Using default: \"MOVE.CMD\"");
    *path = kDefaultMoveCommandFile;
    return Outcome::kGoOn;
  }
  if (given_path->size() > Text::kCapacity) {
    return RefuseLongName(run, "move command file path", Text::kCapacity);
  }
  *path = *given_path;
  return Outcome::kGoOn;
}

// The checks on the file before it is read: its name, its presence, who may change it and the
// command interpreter that will run its command.
Outcome CheckCommandFile(session::Run& run, Workspace& workspace, const Text& path) {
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
  return RefuseChangeableInterpreter(run, workspace);
}

// Reads the start of the file that holds its three lines: until they lie whole in the bytes
// read, or the file ends. A read error ends the run.
std::string ReadCommandFileStart(session::Run& run, dos::File& file, const Text& path) {
  std::string bytes;
  std::size_t got = 0;
  do {
    const std::size_t held = bytes.size();
    bytes.resize(held + dos::LineReader::kBufferSize);
    got = 0;
    run.Must(
        run.platform().Read(file.id(), bytes.data() + held, dos::LineReader::kBufferSize, &got),
        dos::IoDirection::kRead, "read", path.View());
    bytes.resize(held + got);
  } while (got > 0 && !HoldsMoveCommandLines(bytes));
  return bytes;
}

// Prints the parse's fault and records the failure.
Outcome Report(session::Run& run, const MoveCommandFault& fault) {
  const Outcome end = fault.refusal ? Refuse(run, fault.message) : Fault(run, fault.message);
  if (!fault.note.empty()) PrintNote(run, fault.note);
  return end;
}

// Reads and parses the file into `setup`; the file is closed afterwards.
Outcome ReadCommandLines(session::Run& run, const Text& path, MoveSetup& setup) {
  dos::File file;
  if (!dos::File::Open(run.platform(), path.View(), dos::OpenMode::kRead, &file).ok()) {
    return Fault(run, "could not open move command file \"" + path.Str() + "\".");
  }
  const MoveCommandParse parse = ParseMoveCommandFile(
      ReadCommandFileStart(run, file, path), path.View(), datetime::TodayNumber(run.platform()));
  if (const auto* fault = std::get_if<MoveCommandFault>(&parse)) return Report(run, *fault);
  const auto& lines = std::get<MoveCommandLines>(parse);
  setup.move_command = lines.move_command;
  setup.archive_picture = lines.archive_picture;
  setup.archive_name = lines.archive_name;
  setup.library_log_name = lines.library_log_name;
  run.Must(file.Close(), dos::IoDirection::kOther, "close", path.View());
  return Outcome::kGoOn;
}

}  // namespace

Outcome ReadMoveCommandFile(session::Run& run, Workspace& workspace,
                            std::optional<std::string_view> given_path, MoveSetup& setup) {
  const Text& path = setup.move_command_file_path;
  if (const Outcome taken = TakePath(run, given_path, &setup.move_command_file_path);
      taken != Outcome::kGoOn) {
    return taken;
  }
  if (const Outcome checked = CheckCommandFile(run, workspace, path); checked != Outcome::kGoOn) {
    return checked;
  }
  if (const Outcome read = ReadCommandLines(run, path, setup); read != Outcome::kGoOn) {
    return read;
  }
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
