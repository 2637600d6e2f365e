// The run sequence: banner, parameters, pre-flight check, automatic repair, one operation.
#include "driver/run_program.h"

#include <array>
#include <string_view>

#include "datetime/calendar.h"
#include "dos/environment.h"
#include "dos/file_queries.h"
#include "driver/check_log.h"
#include "driver/messages.h"
#include "driver/operations.h"
#include "driver/run.h"
#include "driver/usage.h"
#include "logops/fix_log.h"
#include "logops/log_refusals.h"
#include "logops/run_locks.h"
#include "text/string_helpers.h"

namespace zavo::driver {
namespace {

constexpr std::array<std::string_view, 5> kBanner = {
    "",
    "ZAVO - Zavora.  PCBoard(tm) Log Maintanence.  Version 1.0.",
    "Written by the ZAVO developers.",
    "Supported at the ZAVO project's repository; see its README.",
    "",
};

// ZAVO_PROGRESS=tty (any letter case): progress dots only where a person watches them, so that
// cron mail and log files get whole lines. Unset or any other value: the dots go everywhere.
bool ProgressDotsWanted(dos::Platform& platform) {
  const Text choice = text::UpperText(dos::LookupEnvironment(platform, "ZAVO_PROGRESS"));
  return choice.View() != "TTY" || platform.ConsoleIsTerminal();
}

void PrintBanner(Run& run) {
  for (std::string_view line : kBanner) run.PrintLine(line);
}

void ReadLogParameters(Run& run) {
  if (run.Parameter(1).size() > Text::kCapacity) {
    logops::RefuseLongName(run, "caller log path", Text::kCapacity);
  }
  run.caller_log_file = run.Parameter(1);
  run.caller_log_path = text::UpperText(run.caller_log_file);
  if (!dos::FileIsPresent(run.platform(), run.caller_log_file.View())) {
    run.PrintLine(std::string(kErrorPrefix) + "caller log \"" + run.caller_log_path.Str() +
                  "\" not found. Nothing done.");
    run.SetFailed();
    run.FinishRun();
  }
  run.operation_switches = text::UpperText(Text(run.Parameter(2)));
}

[[noreturn]] void Body(Run& run) {
  PrintBanner(run);
  run.separator_line = text::RepeatChar('*', 62);
  run.move_mode = false;
  run.out_of_sync = false;
  run.show_progress_dots = ProgressDotsWanted(run.platform());
  if (run.ParameterCount() < 2) run.ShowUsage();
  logops::LockTemporaryNames(run);
  ReadLogParameters(run);
  run.PrintLine("Processing caller log file \"" + run.caller_log_path.Str() +
                "\" for the following operation(s):");
  logops::RefuseReservedName(run, "caller log", run.caller_log_path.View(),
                             run.caller_log_file.View());
  logops::LockLog(run);
  CheckLog(run);
  if (run.out_of_sync) {
    logops::FixLog(run);
    CheckLog(run);
  }
  const Operation* operation = ChooseOperation(run.operation_switches, run.out_of_sync);
  if (operation == nullptr) {
    run.PrintLine(kNoValidOptions);
    run.EndLine();
    run.ShowUsage();
  }
  if (operation->move_mode) run.move_mode = true;
  operation->action(run);
  run.FinishRun();
}

}  // namespace

int RunProgram(dos::Platform& platform, std::vector<std::string> parameters,
               LinePass line_pass) {
  datetime::SetDateDefaults(platform);
  Run run(platform, std::move(parameters));
  run.line_pass = line_pass;
  int exit_code = kExitSuccess;
  try {
    Body(run);
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
  }
  // The process ends here: its locks go, as they would with the process.
  run.CloseHeldHandles();
  return exit_code;
}

int RunProgram(dos::Platform& platform, int argc, char** argv) {
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  return RunProgram(platform, std::move(parameters));
}

}  // namespace zavo::driver
