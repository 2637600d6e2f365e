// Run: the services every operation of one run shares. The platform and the console, printing,
// the checked-I/O helper and the fatal line, the exit level, the date defaults and the options
// the run was started with (RunOptions): all of them belong to the run, none to the process, so
// two runs in one process (as in the tests) never see each other's values.
//
// Nothing here ends a run except the fatal line: a failed untested I/O operation (FatalIo, or a
// console write that fails) throws FatalEnd, which RunProgram turns into the exit code. Every
// other failure is reported through Fail and returned as an Outcome.
#ifndef ZAVO_SESSION_RUN_H_
#define ZAVO_SESSION_RUN_H_

#include <cstdint>
#include <string_view>

#include "datetime/calendar.h"
#include "dos/platform.h"
#include "runtime/console.h"
#include "runtime/output_first_platform.h"
#include "session/messages.h"
#include "session/outcome.h"

namespace zavo::session {

// How the passes over the log read it: stretches of plain records in blocks where they can
// (the program always does), or every line on its own (for the tests that hold the two to the
// same bytes).
enum class LinePass { kBlocks, kLineByLine };

// What the run is asked to be, fixed before it starts.
struct RunOptions {
  // A dry run: the platform changes nothing on disk and runs no command, and PrintDryRunNote
  // prints what the real run would do.
  bool dry_run = false;
  // How the passes read the log.
  LinePass line_pass = LinePass::kBlocks;
  // False when ZAVO_PROGRESS=tty asks for the progress dots on a terminal only and standard
  // output is a file or a pipe: "Working." and " Done." stay, the dots between them go.
  bool show_progress_dots = true;
};

// Thrown by the fatal line and by a console write that fails; carries the process exit code.
struct FatalEnd {
  int exit_code;
};

class Run {
 public:
  // Reads the clock once, for the date defaults.
  explicit Run(dos::Platform& platform, const RunOptions& options = {});
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The platform every operation works through: before a call that may block, the console
  // writes out what it gathers for a terminal.
  dos::Platform& platform() { return output_first_; }
  const RunOptions& options() const { return options_; }
  // The month and year a date text without them takes: the clock's when the run started.
  const datetime::DateDefaults& date_defaults() const { return date_defaults_; }

  // Console output; writes are untested: a failure (a full disk, a closed pipe) ends the run with
  // "Runtime error N at write standard output." where it can still be written, exit code N
  // (FatalEnd).
  void Print(std::string_view text);
  void PrintLine(std::string_view text);
  void EndLine();
  // Whether a console write has failed: nothing more can be said on standard output.
  bool console_failed() const { return console_failed_; }
  // The one place an operation reports what it would do: in a dry run, a line "Dry run: TEXT"
  // that tells what the real run would do or leave, its control bytes escaped; in a real run
  // nothing.
  void PrintDryRunNote(std::string_view text);
  // Ends the console line when something stands on it (an open progress line).
  void EndOpenLine();
  // Writes out what the console still gathers: before a child runs, before a long flush to disk
  // and as the run ends.
  void FlushOutput();

  // Records a reported failure: ExitLevel becomes 1 and stays 1.
  void SetFailed() { exit_level_ = kExitFailure; }
  std::int16_t exit_level() const { return exit_level_; }

  // The one way to report a failure that ends the run: prints `line`, records the failure and
  // gives back `end` (kFinishRun, or kEndAtOnce for the purge engine's direct end) for the
  // caller to return.
  Outcome Fail(std::string_view line, Outcome end = Outcome::kFinishRun);

  // An untested I/O operation: on failure the run ends with the fatal line, whose location
  // reads "<action> <file>" (e.g. "write ZAVOLOG.TMP").
  void Must(dos::Status status, dos::IoDirection direction, std::string_view action,
            std::string_view file) {
    if (!status.ok()) [[unlikely]]
      FatalIo(status, direction, action, file);
  }
  // "Runtime error N at WHERE." on a line of its own; the exit code is N.
  [[noreturn]] void FatalIo(dos::Status status, dos::IoDirection direction, std::string_view action,
                            std::string_view file) {
    FatalIo(status, direction, action, file, {});
  }
  // The same, with `note_line` after it (a line that says why, where the fatal line cannot).
  [[noreturn]] void FatalIo(dos::Status status, dos::IoDirection direction, std::string_view action,
                            std::string_view file, std::string_view note_line);

 private:
  [[noreturn]] void EndFatally(int exit_code);
  // A console write failed: the run ends as after any untested I/O failure.
  [[noreturn]] void ConsoleFailed(dos::Status status);

  dos::Platform& platform_;
  const RunOptions options_;
  const datetime::DateDefaults date_defaults_;
  dos::Console console_;
  dos::OutputFirstPlatform output_first_;
  std::int16_t exit_level_ = kExitSuccess;
  bool console_failed_ = false;
  int fatal_number_ = 0;  // the number of the fatal line being written, once FatalIo has begun
};

}  // namespace zavo::session

#endif  // ZAVO_SESSION_RUN_H_
