// Fuzzes the move command file parse: the input is the file's bytes, parsed directly for a fixed
// day. The lines it splits must be those the line reader reads from a file of the same bytes. On
// success the command is line 1 with its first "$" replaced by the archive name made from line 2,
// it holds a "#" and the library log name is line 3; on failure there is a message. A start of
// the bytes said to hold the three lines whole parses as the whole does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "fuzz_check.h"
#include "lines_as_read.h"
#include "ops/move_command_parse.h"

namespace zavo::fuzzing {
namespace {

const datetime::DayNumber kToday = datetime::PartsToDayNumber(15, 1, 1992);

// Line `index` (0-based) as read, or the empty line after the end of the file.
std::string LineOrEmpty(const std::vector<std::string>& lines, std::size_t index) {
  return index < lines.size() ? lines[index] : std::string();
}

// Line 1 with its first "$" replaced by line 2 formatted through the day.
Text ExpectedCommand(const std::vector<std::string>& lines) {
  Text command(LineOrEmpty(lines, 0));
  const datetime::PictureString archive_name =
      datetime::DayNumberToPicture(datetime::PictureString(LineOrEmpty(lines, 1)), kToday);
  const std::size_t dollar = command.Find('$');
  command.Erase(dollar);
  command.Insert(dollar, archive_name.View());
  return command;
}

bool SameParse(const logops::MoveCommandParse& a, const logops::MoveCommandParse& b) {
  if (a.index() != b.index()) return false;
  if (const auto* fault = std::get_if<logops::MoveCommandFault>(&a)) {
    const auto& other = std::get<logops::MoveCommandFault>(b);
    return fault->message == other.message && fault->note == other.note &&
           fault->refusal == other.refusal;
  }
  const auto& lines = std::get<logops::MoveCommandLines>(a);
  const auto& other = std::get<logops::MoveCommandLines>(b);
  return lines.move_command == other.move_command &&
         lines.archive_picture == other.archive_picture &&
         lines.library_log_name == other.library_log_name;
}

}  // namespace
}  // namespace zavo::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavo;
  using namespace zavo::fuzzing;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const logops::MoveCommandParse parse = logops::ParseMoveCommandFile(file, "move.cmd", kToday);
  const std::string_view start = file.substr(0, size / 2);
  if (logops::HoldsMoveCommandLines(start)) {
    Require(SameParse(logops::ParseMoveCommandFile(start, "move.cmd", kToday), parse),
            "a start holding the three lines whole parses as the whole file");
  }
  if (const auto* fault = std::get_if<logops::MoveCommandFault>(&parse)) {
    Require(!fault->message.empty(), "a fault has its message");
    return 0;
  }
  const auto& parsed = std::get<logops::MoveCommandLines>(parse);
  const std::vector<std::string> lines = LinesAsRead(file);
  Require(parsed.move_command.Contains('#'), "an accepted command holds a '#'");
  Require(parsed.move_command == ExpectedCommand(lines),
          "the command is line 1 with the archive name in place of its first '$'");
  Require(parsed.archive_picture == Text(LineOrEmpty(lines, 1)), "the archive picture is line 2");
  Require(parsed.library_log_name == Text(LineOrEmpty(lines, 2)), "the library log name is line 3");
  return 0;
}
