// The run sequence: banner, parameters, pre-flight check, automatic repair, one operation.
#include "driver/run_program.h"

#include <array>
#include <string_view>

#include "dos/dry_run_platform.h"
#include "dos/environment.h"
#include "dos/file_queries.h"
#include "dos/host_parameters.h"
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

// "zavo LOG /DRY OPERATION ARGUMENTS...": parameter 2 exactly /DRY (any letter case) with an
// operation after it. Such a command line only printed the usage text before, and an older
// zavo still does that with it, so no command line that did something changes. The /DRY
// parameter is taken out, so that the operation and its arguments stand where they always do.
bool TakeDryRunSwitch(std::vector<std::string>& parameters) {
  constexpr std::string_view kDryRunSwitch = "/DRY";
  if (parameters.size() < 3 || text::UpperText(Text(parameters[1])).View() != kDryRunSwitch) {
    return false;
  }
  parameters.erase(parameters.begin() + 1);
  return true;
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
  run.PrintDryRunNote("nothing on disk changes and no command runs; the other lines are those a "
                      "real run would print.");
  logops::RefuseReservedName(run, "caller log", run.caller_log_path.View(),
                             run.caller_log_file.View());
  logops::LockLog(run);
  CheckLog(run);
  if (run.out_of_sync) {
    logops::FixLog(run);
    if (run.dry_run) {
      // The repaired log exists only in the real run: what follows reads the log as it stands.
      run.out_of_sync = run.exit_level() != kExitSuccess;
      if (!run.out_of_sync) {
        run.PrintDryRunNote("the real run goes on with the repaired log; the figures below are "
                            "those of the log as it stands.");
      }
    } else {
      CheckLog(run);
    }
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
  const bool dry_run = TakeDryRunSwitch(parameters);
  dos::DryRunPlatform dry_run_platform(platform);
  Run run(dry_run ? dry_run_platform : platform, std::move(parameters));
  run.dry_run = dry_run;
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
  return RunProgram(platform, dos::HostParameters(argc, argv));
}

}  // namespace zavo::driver
