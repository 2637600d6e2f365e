// ReadMoveCommandFile: the three-line move command file of /MOVE.
//
// Line 1 is the archiver command, holding the placeholders "$" (the archive's name) and "#"
// (the library log's name); line 2 the archive name and line 3 the library log name, both as
// date pictures. Only the first 20 characters of lines 2 and 3 take part.
#ifndef ZAVO_OPS_MOVE_COMMAND_FILE_H_
#define ZAVO_OPS_MOVE_COMMAND_FILE_H_

#include <optional>
#include <string_view>

#include "dos/platform.h"
#include "replace/workspace.h"
#include "runtime/line_writer.h"
#include "session/outcome.h"
#include "session/run.h"
#include "text/short_string.h"

namespace zavo::logops {

struct MoveSetup {
  explicit MoveSetup(dos::Platform& platform) : move_out(platform) {}

  Text move_command_file_path;  // as given, or "move.cmd"
  Text move_command;            // line 1 with its first "$" replaced by the archive name
  Text archive_picture;         // line 2 as read
  Text archive_name;            // line 2, expanded with today's date
  Text library_log_name;        // line 3, unexpanded
  dos::LineWriter move_out;     // open on a new, empty "MOVELOG.TMP" after success
};

// Reads and checks the move command file at `given_path` (parameter 4; "move.cmd" with a warning
// when there is none), expands the archive name from today's date into the command and creates
// "MOVELOG.TMP". kGoOn on success; on failure prints one line and gives back kFinishRun.
session::Outcome ReadMoveCommandFile(session::Run& run, Workspace& workspace,
                                     std::optional<std::string_view> given_path, MoveSetup& setup);

}  // namespace zavo::logops

#endif  // ZAVO_OPS_MOVE_COMMAND_FILE_H_
