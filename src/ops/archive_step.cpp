// The archive step of /MOVE: the finished command runs through the command interpreter.
//
// The child writes to the same standard output as the program, so everything printed before it
// is flushed first; its output then stands between the "Shelling to execute" line and the
// outcome. Nothing is undone on failure: the caller log and the library log stay in place.
#include "ops/archive_step.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "log/notes.h"
#include "runtime/shell_command.h"

namespace zavo::logops {
namespace {

// The memory, in bytes, that must be given back before the archiver may run.
constexpr std::uint16_t kArchiveMemoryMinimum = 64000;

// The text that an outcome other than 0 is printed after.
std::string_view ShellFailureText(std::int16_t outcome) {
  switch (outcome) {
    case dos::kShellShrinkRefused:
      return "DOS setblock error. ";
    case dos::kShellGiveBackRefused:
      return "DOS setblock error. CRITICAL!";
    case dos::kShellMemoryShort:
      return "Insufficent memory to run DOS command. ";
    default:
      return "Shell Error Number: ";
  }
}

// The log is already trimmed when the archiver fails: the line after the failure says where the
// moved lines are. A later run makes its library log from a later date and never replaces a
// file, so it leaves this one alone.
void NoteMovedCalls(session::Run& run, const Text& library_log_name) {
  PrintNote(run, "the moved calls are in library log \"" + library_log_name.Str() +
                     "\"; the next run will not touch them.");
}

session::Outcome FailArchiving(session::Run& run, std::string_view line,
                               const Text& library_log_name) {
  const session::Outcome end = run.Fail(line);
  NoteMovedCalls(run, library_log_name);
  return end;
}

}  // namespace

std::uint32_t ArchiveFileModes(std::uint32_t log_permissions) {
  const std::uint32_t read_write = log_permissions & 0666;
  return read_write | ((read_write & 0444) >> 2);
}

session::Outcome RunArchiveCommand(session::Run& run, const ArchiveRequest& request) {
  const Text& move_command = request.move_command;
  run.PrintLine("Shelling to execute: \"" + move_command.Str() + "\"");
  run.FlushOutput();

  std::uint32_t completion = 0;
  const std::int16_t outcome =
      dos::RunShellCommand(run.platform(), move_command, kArchiveMemoryMinimum,
                           ArchiveFileModes(request.log_permissions), completion);
  if (outcome != 0) {
    return FailArchiving(run, std::string(ShellFailureText(outcome)) + std::to_string(outcome),
                         request.library_log_name);
  }
  // A dry run's platform only checked that the interpreter could start and that the command's
  // program is there to be found: no child ran, so the lines that tell how it ended give way to
  // notes. The only step whose lines, not just its notes, differ in a dry run.
  if (run.options().dry_run) {
    if (completion != 0) {
      run.SetFailed();
      run.PrintDryRunNote(
          "the command is not run, and its program is not found on PATH: the real "
          "run's shell would fail with code " +
          std::to_string(completion) + ", and the run would end with exit code 1.");
      NoteMovedCalls(run, request.library_log_name);
      return session::Outcome::kGoOn;
    }
    run.PrintDryRunNote("the command is not run; the real run ends as the archiver does.");
    return session::Outcome::kGoOn;
  }
  // The child's output may have left its last line open, or not; a line end follows either way.
  run.EndLine();
  if (completion != 0) {
    return FailArchiving(run,
                         "ZAVO Move Shell Unsuccessful, child errorlevel detected: " +
                             std::to_string(completion) + ".",
                         request.library_log_name);
  }
  run.PrintLine("ZAVO Move Shell successful on: \"" + move_command.Str() + "\"...");
  return session::Outcome::kGoOn;
}

}  // namespace zavo::logops
