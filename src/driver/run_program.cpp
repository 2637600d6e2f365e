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
int FinishRun(session::Run& run, const logops::Workspace& workspace, std::string_view log_path) {
  workspace.RemoveTemporaryFiles(run);
  workspace.NoteOwnerChange(run, log_path);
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
              std::string_view log_path = {}) {
  if (run.exit_level() > 0) {
    run.PrintLine(kNoValidOptions);
    run.EndLine();
  }
  for (std::string_view line : kUsageLines) run.PrintLine(line);
  if (cause == UsageCause::kAskedFor) {
    for (std::string_view line : kHelpLines) run.PrintLine(line);
  }
  workspace.NoteOwnerChange(run, log_path);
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
int EndAtOnce(session::Run& run, const logops::Workspace& workspace, std::string_view log_path) {
  workspace.NoteOwnerChange(run, log_path);
  run.FlushOutput();
  return session::kExitFailure;
}

// The end an outcome asks for; kGoOn after the last step finishes the run as well. `log_path`
// is the log's name for the closing note, once it is known.
int End(session::Run& run, const logops::Workspace& workspace, Outcome outcome,
        std::string_view log_path = {}) {
  return outcome == Outcome::kEndAtOnce ? EndAtOnce(run, workspace, log_path)
                                        : FinishRun(run, workspace, log_path);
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
  logops::PrintNote(run, "/FIX was passed over: caller log \"" + log.path.Str() +
                             "\" is off the 64-byte grid again after the automatic repair, since "
                             "another program wrote " +
                             std::to_string(written) + " bytes to it during the run.");
}

// `shown_log_path` becomes the log's name as messages show it, once it is known.
int Body(session::Run& run, logops::Workspace& workspace,
         const std::vector<std::string>& parameters, dos::DryRunPlatform* dry_run_platform,
         Text& shown_log_path) {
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
  // Before any file is opened: a superuser's run may have to become the user whose files these are.
  const logops::ActingUser acting =
      logops::ActForOwners(run, parameters[0], text::UpperText(Text(parameters[0])).View());
  if (acting.superuser_run) workspace.NoteSuperuserRun();
  if (acting.outcome != Outcome::kGoOn) return End(run, workspace, acting.outcome);
  if (const Outcome locked = logops::LockTemporaryNames(run, workspace); locked != Outcome::kGoOn) {
    return End(run, workspace, locked);
  }
  if (parameters[0].size() > Text::kCapacity) {
    return End(run, workspace, logops::RefuseLongName(run, "caller log path", Text::kCapacity));
  }
  const Text log_file(parameters[0]);
  const Text log_path = text::UpperText(log_file);
  shown_log_path = log_path;
  if (!dos::FileIsPresent(run.platform(), log_file.View())) {
    return End(run, workspace,
               run.Fail(std::string(session::kErrorPrefix) + "caller log \"" + log_path.Str() +
                        "\" not found. Nothing done."));
  }
  const Text switches = text::UpperText(Text(parameters[1]));
  run.PrintLine("Processing caller log file \"" + log_path.Str() +
                "\" for the following operation(s):");
  run.PrintDryRunNote(
      "nothing on disk changes and no command runs; the other lines are those a "
      "real run would print.");
  if (const Outcome refused =
          logops::RefuseReservedName(run, "caller log", log_path.View(), log_file.View());
      refused != Outcome::kGoOn) {
    // The clean-up would remove the very file that carries the name.
    workspace.GiveUpTemporaryFiles();
    return End(run, workspace, refused, log_path.View());
  }
  if (const Outcome locked = logops::LockLog(run, workspace, log_file, log_path);
      locked != Outcome::kGoOn) {
    return End(run, workspace, locked, log_path.View());
  }
  logops::FinishEarlierCarry(run, workspace, log_file, log_path);
  logops::FinishEarlierMove(run, log_file.View(), log_path.View());
  logops::LogCheck check = logops::CheckLog(run, log_file, log_path);
  if (check.outcome != Outcome::kGoOn) return End(run, workspace, check.outcome, log_path.View());
  const bool repair_ran = check.facts.out_of_sync;
  if (repair_ran) {
    if (const Outcome repaired = RepairLog(run, workspace, check.facts, dry_run_platform);
        repaired != Outcome::kGoOn) {
      return End(run, workspace, repaired, log_path.View());
    }
    check = logops::CheckLog(run, log_file, log_path);
    if (check.outcome != Outcome::kGoOn) return End(run, workspace, check.outcome, log_path.View());
  }
  const Operation* operation = ChooseOperation(switches, check.facts.out_of_sync);
  if (operation == nullptr) {
    run.PrintLine(kNoValidOptions);
    if (repair_ran && check.facts.out_of_sync && switches.Contains("/FIX")) {
      NoteFixPassedOver(run, workspace, check.facts);
    }
    run.EndLine();
    return ShowUsage(run, workspace, UsageCause::kNoOperation, log_path.View());
  }
  const std::span<const std::string> words(parameters.begin() + 2, parameters.end());
  return End(run, workspace,
             operation->action(run, workspace, {.log = check.facts, .words = words}),
             log_path.View());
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
  Text shown_log_path;
  try {
    exit_code =
        Body(run, workspace, parameters, dry_run ? &*dry_run_platform : nullptr, shown_log_path);
  } catch (const session::FatalEnd& end) {
    exit_code = end.exit_code;
    // The fatal line stands; the note follows it while standard output still takes lines.
    if (!run.console_failed()) {
      try {
        workspace.NoteOwnerChange(run, shown_log_path.View());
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
