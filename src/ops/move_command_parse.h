// ParseMoveCommandFile: the three lines of /MOVE's command file, taken from its bytes.
//
// Line 1 is the archiver command, holding the placeholders "$" (the archive's name) and "#"
// (the library log's name); line 2 the archive name and line 3 the library log name, both as
// date pictures. The bytes are split into lines by the same rules as the line reader; no file
// is touched, so the parse is the same on every platform and in every test.
#ifndef ZAVO_OPS_MOVE_COMMAND_PARSE_H_
#define ZAVO_OPS_MOVE_COMMAND_PARSE_H_

#include <string>
#include <string_view>
#include <variant>

#include "datetime/calendar.h"
#include "text/short_string.h"

namespace zavo::logops {

struct MoveCommandLines {
  Text move_command;      // line 1 with its first "$" replaced by the archive name
  Text archive_picture;   // line 2 as read
  Text archive_name;      // line 2, expanded with the day given
  Text library_log_name;  // line 3, unexpanded
};

// The first fault the checks found, in their fixed order.
struct MoveCommandFault {
  std::string message;   // after "Error: "
  bool refusal = false;  // a name too long to keep whole: the message ends "Nothing done."
  std::string note;      // the line after it, after "Note: "; empty when there is none
};

using MoveCommandParse = std::variant<MoveCommandLines, MoveCommandFault>;

// Parses the file's `bytes`; `shown` names the file in the notes, `today` expands the
// archive name.
MoveCommandParse ParseMoveCommandFile(std::string_view bytes, std::string_view shown,
                                      datetime::DayNumber today);

// Whether `bytes`, the start of a command file, already hold its three lines whole (or the end
// mark before them), so that reading on could not change what the parse gives.
bool HoldsMoveCommandLines(std::string_view bytes);

}  // namespace zavo::logops

#endif  // ZAVO_OPS_MOVE_COMMAND_PARSE_H_
