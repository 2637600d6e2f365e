// Refusals of files that another user than the one the run acts as could change: a move command
// file, the command interpreter of a superuser's run, and a hard link through which /APPEND would
// write another user's file in place. Each prints its one line and gives back kFinishRun; where
// the system gives files no owners (Windows) they pass.
#ifndef ZAVO_OWNERS_CHANGE_CHECKS_H_
#define ZAVO_OWNERS_CHANGE_CHECKS_H_

#include <string_view>
#include <vector>

#include "owners/exposure.h"
#include "owners/places.h"
#include "replace/workspace.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// Refuses `file` (`what` "NAME" in the message, `shown` as the message names it) when a user
// other than the one the run acts as, and other than the superuser, could change it: it, a
// link on the way, or a directory above it belongs to that user, or a group or everyone may
// write it (a sticky directory protects what it holds).
session::Outcome RefuseChangeableFile(session::Run& run, std::string_view what,
                                      std::string_view shown, std::string_view file);

// In a superuser's run, refuses the interpreter that COMSPEC names as above; the standard shell
// (COMSPEC unset or empty) is the system's own.
session::Outcome RefuseChangeableInterpreter(session::Run& run, const Workspace& workspace);

// In a superuser's run (`workspace`), refuses a move whose archive `archive_name` or library
// log (named from `library_picture` by the date of the oldest moved call) would go into a
// directory that another user than the one the run acts as owns or may write in, as the run's
// start refuses such a current directory; a library log whose directory itself depends on the
// date is refused too, since that directory cannot be checked beforehand.
session::Outcome RefuseExposedMoveTargets(session::Run& run, const Workspace& workspace,
                                          std::string_view archive_name,
                                          std::string_view library_picture);

// In a superuser's run that acts for `trusted`, refuses places (those of the log and the
// current directory) that a third user, neither that user nor the superuser, could change: a
// directory that user owns or may write in, sticky or not, by the permission bits, a group
// with other users, or an access-list entry. The line names the place, who may write it (by
// name where the system's database has one) and how to mend it.
session::Outcome RefuseThirdWriters(session::Run& run, const std::vector<Place>& places,
                                    Trusted trusted);

// Refuses to write in place through the log `file` (named `shown`) when it has other hard links
// and belongs to another user than the one the run acts as: another user may have linked it
// there (where the system lets users link files they do not own).
session::Outcome RefuseForeignHardLink(session::Run& run, std::string_view file,
                                       std::string_view shown);

}  // namespace zavo::logops

#endif  // ZAVO_OWNERS_CHANGE_CHECKS_H_
