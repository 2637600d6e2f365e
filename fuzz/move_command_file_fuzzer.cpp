// Fuzzes the move command file reader: the input is the file, read by ReadMoveCommandFile in a
// session on the host platform in a scratch directory. On success the command is line 1 with its
// first "$" replaced by the archive name made from line 2, it holds a "#", the library log name
// is line 3 and "MOVELOG.TMP" exists; on failure no "MOVELOG.TMP" is left behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "lines_as_read.h"
#include "ops/move_command_file.h"
#include "session/messages.h"
#include "session/outcome.h"
#include "session/run.h"
#include "support/scratch_dir.h"

namespace zavo::fuzzing {
namespace {

constexpr const char* kCommandFile = "move.cmd";

// Line `index` (0-based) as read, or the empty line after the end of the file.
std::string LineOrEmpty(const std::vector<std::string>& lines, std::size_t index) {
  return index < lines.size() ? lines[index] : std::string();
}

// Line 1 with its first "$" replaced by line 2 formatted through today's date.
Text ExpectedCommand(const std::vector<std::string>& lines, dos::Clock& clock) {
  Text command(LineOrEmpty(lines, 0));
  const datetime::PictureString archive_name = datetime::DayNumberToPicture(
      datetime::PictureString(LineOrEmpty(lines, 1)), datetime::TodayNumber(clock));
  const std::size_t dollar = command.Find('$');
  command.Erase(dollar);
  command.Insert(dollar, archive_name.View());
  return command;
}

}  // namespace
}  // namespace zavo::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavo;
  using namespace zavo::fuzzing;
  static const testing::ScratchDir scratch;
  static const testing::CurrentDirectory inside(scratch.path());
  scratch.Empty();
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  scratch.Write(kCommandFile, file);

  FuzzPlatform platform;
  session::Run run(platform);
  logops::MoveSetup setup(platform);
  logops::Workspace workspace;
  const session::Outcome outcome = logops::ReadMoveCommandFile(run, workspace, kCommandFile, setup);
  const bool moved_lines_file = scratch.Exists(session::kMovedLinesName);
  Require(outcome != session::Outcome::kEndAtOnce, "the reader never ends the run at once");
  Require((outcome == session::Outcome::kGoOn) == (run.exit_level() == 0),
          "the reader goes on exactly when nothing was refused");
  if (outcome != session::Outcome::kGoOn) {
    Require(run.exit_level() == 1, "a refusal sets ExitLevel to 1");
    Require(!moved_lines_file, "a refusal leaves no MOVELOG.TMP behind");
    return 0;
  }
  const std::vector<std::string> lines = LinesAsRead(file);
  Require(setup.move_command.Contains('#'), "an accepted command holds a '#'");
  Require(setup.move_command == ExpectedCommand(lines, platform),
          "the command is line 1 with the archive name in place of its first '$'");
  Require(setup.library_log_name == Text(LineOrEmpty(lines, 2)), "the library log name is line 3");
  Require(moved_lines_file, "an accepted command file leaves MOVELOG.TMP open");
  return 0;
}
