// PurgeOrMoveEntries (/PURGE and /MOVE): removes the old part of the caller log, and for /MOVE
// writes it into a dated library log and runs the archiver command.
#ifndef ZAVO_OPS_PURGE_OR_MOVE_H_
#define ZAVO_OPS_PURGE_OR_MOVE_H_

#include <optional>
#include <string_view>

#include "log/check_log.h"
#include "replace/workspace.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

enum class OldEntries {
  kPurge,  // /PURGE: the old part goes
  kMove,   // /MOVE: the old part goes into the library log, which the archiver command then takes
};

// What the parameters after the switch ask for.
struct PurgeRequest {
  OldEntries old_entries = OldEntries::kPurge;
  std::optional<std::string_view> days_old;           // parameter 3, DAYS OLD
  std::optional<std::string_view> move_command_file;  // parameter 4, for /MOVE
};

// Prints the title and cuts the log (see above). kGoOn when done; kFinishRun after a refusal or
// a failed archiver run; kEndAtOnce after a positioning or date failure of the engine.
session::Outcome PurgeOrMoveEntries(session::Run& run, Workspace& workspace, const LogFacts& log,
                                    const PurgeRequest& request);

}  // namespace zavo::logops

#endif  // ZAVO_OPS_PURGE_OR_MOVE_H_
