// The run sequence: banner, parameters, pre-flight check, automatic repair, one operation, and
// the ways a run ends, which are all here.
//
// A run ends in one of four ways: FinishRun (clean-up and the exit-code line), ShowUsage (the
// usage text; --version ends likewise, with its one line), EndAtOnce (the purge engine's direct
// end) and the fatal line of an untested I/O operation, which is the only one that unwinds
// (session::FatalEnd) and is caught here. Each gives the process exit code back to RunProgram, so
// that tests run the whole program in-process.
#include "driver/run_program.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/dry_run_platform.h"
#include "dos/host_platform.h"
#include "driver/operations.h"
#include "driver/usage.h"
#include "log/check_log.h"
#include "log/log_refusals.h"
#include "log/notes.h"
#include "ops/fix_log.h"
#include "owners/acting_user.h"
#include "replace/earlier_carry.h"
#include "replace/pending_library.h"
#include "replace/run_locks.h"
#include "runtime/environment.h"
#include "runtime/file_queries.h"
#include "session/messages.h"
#include "session/outcome.h"
#include "session/run.h"
#include "text/string_helpers.h"

namespace zavo::driver {
namespace {

using session::Outcome;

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
// operation after it. Parameter 2 otherwise names the operation, and /DRY names none, so every
// command line that runs an operation keeps its meaning. /DRY is taken out, so that the operation
// and its arguments stand at their usual places.
bool TakeDryRunSwitch(std::vector<std::string>& parameters) {
  constexpr std::string_view kDryRunSwitch = "/DRY";
  if (parameters.size() < 3 || text::UpperText(Text(parameters[1])).View() != kDryRunSwitch) {
    return false;
  }
  parameters.erase(parameters.begin() + 1);
  return true;
}

// The run ends: temporary files removed (when the run may), the note on a log owner that could
// not be kept, exit-code line, exit code ExitLevel.
int FinishRun(session::Run& run, const logops::Workspace& workspace, std::string_view shown) {
  workspace.RemoveTemporaryFiles(run);
  workspace.NoteOwnerChange(run, shown);
  run.PrintDryRunNote(
      "nothing on disk was changed; a real run would end with the exit code below.");
  run.PrintLine("Program Exit Code/Returned Errorlevel: " + std::to_string(run.exit_level()));
  run.FlushOutput();
  return run.exit_level();
}

// Why the usage text is shown: asked for, or because no operation was given or recognised,
// which a script must be able to tell from success.
enum class UsageCause { kAskedFor, kNoOperation };

// The run ends with the usage text: exit code 0 when it was asked for, 1 otherwise.
int ShowUsage(session::Run& run, const logops::Workspace& workspace, UsageCause cause,
              std::string_view shown = {}) {
  if (run.exit_level() > 0) {
    run.PrintLine(kNoValidOptions);
    run.EndLine();
  }
  for (std::string_view line : kUsageLines) run.PrintLine(line);
  if (cause == UsageCause::kAskedFor) {
    for (std::string_view line : kHelpLines) run.PrintLine(line);
  }
  workspace.NoteOwnerChange(run, shown);
  run.FlushOutput();
  return cause == UsageCause::kAskedFor ? session::kExitSuccess : session::kExitUsage;
}

// The lone parameter asks for help: --help, -h or /? (any letter case).
bool AsksForHelp(const std::vector<std::string>& parameters) {
  if (parameters.size() != 1) return false;
  const Text asked = text::UpperText(Text(parameters[0]));
  return std::any_of(kHelpParameters.begin(), kHelpParameters.end(), [&](std::string_view help) {
    return asked.View() == text::UpperText(Text(help)).View();
  });
}

// The run ends at once with exit code 1: no clean-up, no exit-code line.
int EndAtOnce(session::Run& run, const logops::Workspace& workspace, std::string_view shown) {
  workspace.NoteOwnerChange(run, shown);
  run.FlushOutput();
  return session::kExitFailure;
}

// The end an outcome asks for; kGoOn after the last step finishes the run as well. `shown` is
// the log's name for the closing note, once it is known.
int End(session::Run& run, const logops::Workspace& workspace, Outcome outcome,
        std::string_view shown) {
  return outcome == Outcome::kEndAtOnce ? EndAtOnce(run, workspace, shown)
                                        : FinishRun(run, workspace, shown);
}

// The automatic repair. A dry run makes it in memory (`dry_run_platform`), so that what follows
// reads the repaired log as the real run does.
Outcome RepairLog(session::Run& run, logops::Workspace& workspace, const logops::LogFacts& log,
                  dos::DryRunPlatform* dry_run_platform) {
  if (dry_run_platform != nullptr) dry_run_platform->KeepContentOfNewFiles(true);
  const Outcome repaired = logops::FixLog(run, workspace, log);
  if (dry_run_platform != nullptr) dry_run_platform->KeepContentOfNewFiles(false);
  if (repaired == Outcome::kGoOn && run.exit_level() == session::kExitSuccess) {
    run.PrintDryRunNote(
        "the repaired log is kept in memory only; what follows works on it as "
        "the real run works on the repaired log.");
  }
  return repaired;
}

// Why /FIX was passed over: the log is off the grid again after the automatic repair, since
// another program wrote to it meanwhile.
void NoteFixPassedOver(session::Run& run, const logops::Workspace& workspace,
                       const logops::LogFacts& log) {
  const std::optional<std::int64_t> rewritten = workspace.rewritten_bytes();
  if (!rewritten || log.size_bytes <= *rewritten) return;
  const std::int64_t written = log.size_bytes - *rewritten;
  logops::PrintNote(run, "/FIX was passed over: caller log \"" + log.name.shown.Str() +
                             "\" is off the 64-byte grid again after the automatic repair, since "
                             "another program wrote " +
                             std::to_string(written) + " bytes to it during the run.");
}

// What the pre-flight gives the end of the run.
struct PreFlight {
  Outcome outcome = Outcome::kGoOn;  // anything but kGoOn ends the run so
  logops::LogFacts log = {};         // with kGoOn: the latest check's facts
  // With kGoOn: the operation the switches choose; nullptr when they name none that may run.
  const Operation* operation = nullptr;
  // /FIX was asked for and passed over: the log is off the grid again after the repair.
  bool fix_passed_over = false;
};

// Before the log is opened: the user the run acts for, the current directory's lock and the
// log's name (`log`, once it fits).
Outcome TakeLogName(session::Run& run, logops::Workspace& workspace, const std::string& parameter,
                    logops::LogName& log) {
  // Before any file is opened: a superuser's run may have to become the user whose files these are.
  const logops::ActingUser acting =
      logops::ActForOwners(run, parameter, text::UpperText(Text(parameter)).View());
  if (acting.superuser_run) workspace.NoteSuperuserRun();
  if (acting.outcome != Outcome::kGoOn) return acting.outcome;
  const Outcome names_locked = logops::LockTemporaryNames(run, workspace);
  if (names_locked != Outcome::kGoOn) return names_locked;
  if (parameter.size() > Text::kCapacity) {
    return logops::RefuseLongName(run, "caller log path", Text::kCapacity);
  }
  log = logops::LogName::Typed(parameter);
  return Outcome::kGoOn;
}

// The log is there and its name is no temporary file's; then its lock, and what an earlier run
// left of its carry and its move is finished.
Outcome TakeLog(session::Run& run, logops::Workspace& workspace, const logops::LogName& log) {
  if (!dos::FileIsPresent(run.platform(), log.file.View())) {
    return run.Fail(std::string(session::kErrorPrefix) + "caller log \"" + log.shown.Str() +
                    "\" not found. Nothing done.");
  }
  run.PrintLine("Processing caller log file \"" + log.shown.Str() +
                "\" for the following operation(s):");
  run.PrintDryRunNote(
      "nothing on disk changes and no command runs; the other lines are those a "
      "real run would print.");
  if (const Outcome refused =
          logops::RefuseReservedName(run, "caller log", log.shown.View(), log.file.View());
      refused != Outcome::kGoOn) {
    // The clean-up would remove the very file that carries the name.
    workspace.GiveUpTemporaryFiles();
    return refused;
  }
  const Outcome locked = logops::LockLog(run, workspace, log.file, log.shown);
  if (locked != Outcome::kGoOn) return locked;
  logops::FinishEarlierCarry(run, workspace, log.file, log.shown);
  logops::FinishEarlierMove(run, workspace, log.file.View(), log.shown.View());
  return Outcome::kGoOn;
}

// The pre-flight check, the automatic repair of a log off the grid and the check again, then
// the operation that `switches` choose for the log as it is now.
PreFlight CheckForOperation(session::Run& run, logops::Workspace& workspace,
                            const logops::LogName& log, const Text& switches,
                            dos::DryRunPlatform* dry_run_platform) {
  logops::LogCheck check = logops::CheckLog(run, log);
  if (check.outcome != Outcome::kGoOn) return {.outcome = check.outcome};
  const bool repair_ran = check.facts.out_of_sync;
  if (repair_ran) {
    if (const Outcome repaired = RepairLog(run, workspace, check.facts, dry_run_platform);
        repaired != Outcome::kGoOn) {
      return {.outcome = repaired};
    }
    check = logops::CheckLog(run, log);
    if (check.outcome != Outcome::kGoOn) return {.outcome = check.outcome};
  }
  const bool out_of_sync = check.facts.out_of_sync;
  return {.log = check.facts,
          .operation = ChooseOperation(switches, out_of_sync),
          .fix_passed_over = repair_ran && out_of_sync && switches.Contains("/FIX")};
}

// Everything before the operation, from the acting user to the choice of the operation.
// `log` receives the log's names once they are known.
PreFlight PreFlightRun(session::Run& run, logops::Workspace& workspace,
                       const std::vector<std::string>& parameters,
                       dos::DryRunPlatform* dry_run_platform, logops::LogName& log) {
  if (const Outcome named = TakeLogName(run, workspace, parameters[0], log);
      named != Outcome::kGoOn) {
    return {.outcome = named};
  }
  const Text switches = text::UpperText(Text(parameters[1]));
  if (const Outcome taken = TakeLog(run, workspace, log); taken != Outcome::kGoOn) {
    return {.outcome = taken};
  }
  return CheckForOperation(run, workspace, log, switches, dry_run_platform);
}

// The end of a run that passed the banner: the operation the pre-flight chose runs, or the
// usage text follows when it chose none; either way, or when the pre-flight ended the run, the
// end the outcome asks for.
int EndRun(session::Run& run, logops::Workspace& workspace, const PreFlight& flight,
           std::span<const std::string> words, const logops::LogName& log) {
  const std::string_view shown = log.shown.View();
  if (flight.outcome != Outcome::kGoOn) return End(run, workspace, flight.outcome, shown);
  if (flight.operation == nullptr) {
    run.PrintLine(kNoValidOptions);
    if (flight.fix_passed_over) NoteFixPassedOver(run, workspace, flight.log);
    run.EndLine();
    return ShowUsage(run, workspace, UsageCause::kNoOperation, shown);
  }
  const Outcome done =
      flight.operation->action(run, workspace, {.log = flight.log, .words = words});
  return End(run, workspace, done, shown);
}

// The program's body, from the version line or the banner to the end of the run. `log`
// receives the log's names once they are known, for the closing note of a fatal end.
int Body(session::Run& run, logops::Workspace& workspace,
         const std::vector<std::string>& parameters, dos::DryRunPlatform* dry_run_platform,
         logops::LogName& log) {
  if (parameters.size() == 1 && parameters[0] == kVersionParameter) {
    run.PrintLine("ZAVO " ZAVO_VERSION);
    run.FlushOutput();
    return session::kExitSuccess;
  }
  for (std::string_view line : kBanner) run.PrintLine(line);
  if (parameters.size() < 2) {
    return ShowUsage(run, workspace,
                     AsksForHelp(parameters) ? UsageCause::kAskedFor : UsageCause::kNoOperation);
  }
  const PreFlight flight = PreFlightRun(run, workspace, parameters, dry_run_platform, log);
  const std::span<const std::string> words(parameters.begin() + 2, parameters.end());
  return EndRun(run, workspace, flight, words, log);
}

}  // namespace

int RunProgram(dos::Platform& platform, std::vector<std::string> parameters,
               session::LinePass line_pass) {
  const bool dry_run = TakeDryRunSwitch(parameters);
  // Only a dry run has a dry platform; a real run works on the system itself.
  std::optional<dos::DryRunPlatform> dry_run_platform;
  if (dry_run) dry_run_platform.emplace(platform);
  dos::Platform& run_platform = dry_run ? *dry_run_platform : platform;
  session::Run run(run_platform, {.dry_run = dry_run,
                                  .line_pass = line_pass,
                                  .show_progress_dots = ProgressDotsWanted(run_platform)});
  logops::Workspace workspace;
  int exit_code = session::kExitSuccess;
  logops::LogName log;
  try {
    exit_code = Body(run, workspace, parameters, dry_run ? &*dry_run_platform : nullptr, log);
  } catch (const session::FatalEnd& end) {
    exit_code = end.exit_code;
    // The fatal line stands; the note follows it while standard output still takes lines.
    if (!run.console_failed()) {
      try {
        workspace.NoteOwnerChange(run, log.shown.View());
        run.FlushOutput();
      } catch (const session::FatalEnd&) {
        // Standard output failed just now; the exit code stays the fatal line's.
      }
    }
  }
  // The run ends here: its lock files go.
  workspace.ReleaseLocks();
  return exit_code;
}

int RunProgram(dos::Platform& platform, int argc, char** argv) {
  return RunProgram(platform, dos::HostParameters(argc, argv));
}

}  // namespace zavo::driver
