// The checks of files that others could change.
#include "owners/change_checks.h"

#include <optional>
#include <string>
#include <vector>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "log/log_refusals.h"
#include "owners/exposure.h"
#include "owners/places.h"
#include "runtime/environment.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

std::string Reason(const dos::Status& s) {
  return "DOS error " + std::to_string(dos::DosErrorNumber(s, dos::IoDirection::kOther));
}

// The refusal of a root run whose places give a third user `exposed` (`where`: the clause that
// says what the place is for, or empty): as the run acts for `trusted`, or as root itself.
session::Outcome RefuseExposure(session::Run& run, const std::vector<Place>& places,
                                Trusted trusted, const std::string& where) {
  const IdName name = DatabaseNames(run.platform());
  // Use::kWork leaves the file itself out of the judgement and lets the sticky bit protect
  // ancestors, but not the directory that holds the name, since the run makes new names there.
  const std::optional<std::string> exposed = FirstExposure(places, trusted, Use::kWork, name);
  if (!exposed) return session::Outcome::kGoOn;
  // The copy takes the full names because `places` is const. The phrase in `exposed` keeps the
  // names as found; the full names serve the command in `mending`.
  std::vector<Place> named = places;
  NameFully(run.platform(), &named);
  // Mending searches for the first exposed place anew, so it has to get the same `trusted` and use
  // as FirstExposure above, or the command could mend another place than the one the line names.
  const std::string mending = Mending(named, trusted, Use::kWork, name);
  if (trusted.user == 0) {
    return Refuse(run, "ZAVO runs as root, and " + *exposed + where +
                           ", so another user could redirect the run (" + mending + ").");
  }
  const std::string user = name(ExposureKind::kOwner, trusted.user);
  return Refuse(run, "ZAVO runs as root and acts as " + user + ", and " + *exposed + where +
                         ", so another user could redirect the run; let only " + user +
                         " write there (" + mending + ").");
}

// Refuses `file` when a place on its way is exposed to another user than the one the run acts
// as and the superuser.
session::Outcome RefuseExposedTarget(session::Run& run, std::string_view what,
                                     std::string_view file) {
  std::vector<Place> places;
  // Places that cannot be found out lead to a refusal, not a pass: without them nothing shows who
  // may write there.
  if (const dos::Status s = PlacesOf(run.platform(), file, &places); !s.ok()) {
    return Refuse(run, "could not find out who may change the directory of the " +
                           std::string(what) + " (" + Reason(s) + ").");
  }
  // The user the process runs as now. Its group goes along so that GroupTrusted can accept that
  // group even when the database does not list it.
  const dos::ProcessUser me = run.platform().CurrentUser();
  return RefuseExposure(run, places, {me.user, me.group},
                        ", where the " + std::string(what) + " would be made");
}

}  // namespace

session::Outcome RefuseThirdWriters(session::Run& run, const std::vector<Place>& places,
                                    Trusted trusted) {
  return RefuseExposure(run, places, trusted, "");
}

session::Outcome RefuseExposedMoveTargets(session::Run& run, const Workspace& workspace,
                                          std::string_view archive_name,
                                          std::string_view library_picture) {
  if (!workspace.superuser_run()) return session::Outcome::kGoOn;
  // The archive is judged first and its refusal ends the check, so one line is printed even when
  // both targets are exposed.
  if (const session::Outcome refused = RefuseExposedTarget(run, "archive", archive_name);
      refused != session::Outcome::kGoOn) {
    return refused;
  }
  // Two dates that differ in every digit: the directory is the same for both only when no
  // field of the picture falls into it.
  const datetime::PictureString one =
      datetime::DayNumberToPicture(library_picture, datetime::PartsToDayNumber(22, 11, 1992));
  const datetime::PictureString other =
      datetime::DayNumberToPicture(library_picture, datetime::PartsToDayNumber(4, 3, 2005));
  // With the year in a directory, for instance, the two names part at 1992 and 2005 and the move
  // is refused; with date fields in the file name alone both directory parts are equal.
  if (text::DirectoryPart(one.View()) != text::DirectoryPart(other.View())) {
    return Refuse(run, "ZAVO runs as root, and the library log name \"" +
                           std::string(library_picture) +
                           "\" puts the date into a directory, which cannot be checked "
                           "beforehand.");
  }
  // Both dates gave the same directory, so the name for 1992 leads to the directory to judge;
  // Use::kWork does not judge a file of that name.
  return RefuseExposedTarget(run, "library log", one.View());
}

session::Outcome RefuseChangeableFile(session::Run& run, std::string_view what,
                                      std::string_view shown, std::string_view file) {
  const dos::ProcessUser me = run.platform().CurrentUser();
  if (!me.has_owners) return session::Outcome::kGoOn;
  const std::string subject = std::string(what) + " \"" + std::string(shown) + "\"";
  std::vector<Place> places;
  if (const dos::Status s = PlacesOf(run.platform(), file, &places); !s.ok()) {
    return Refuse(run, "could not find out who may change " + subject + " (" + Reason(s) + ").");
  }
  const IdName names = DatabaseNames(run.platform());
  const Trusted trusted(me.user, me.group);
  // Asked first, as it catches what exposure lets pass: in a run as user 4101, a link of 4101 to a
  // file of user 0 has two trusted owners, yet ForeignLink reports it because they differ.
  std::optional<std::string> found = ForeignLink(places, names);
  if (!found) {
    found = FirstExposure(places, trusted, Use::kRead, names);
    NameFully(run.platform(), &places);
    if (found) *found += " (" + Mending(places, trusted, Use::kRead, names) + ")";
  }
  if (!found) return session::Outcome::kGoOn;
  return Refuse(run, subject + " could be changed by another user than the one ZAVO runs as: " +
                         *found + ".");
}

session::Outcome RefuseChangeableInterpreter(session::Run& run, const Workspace& workspace) {
  if (!workspace.superuser_run()) return session::Outcome::kGoOn;
  const Text interpreter = dos::LookupEnvironment(run.platform(), "COMSPEC");
  if (interpreter.Empty()) return session::Outcome::kGoOn;
  return RefuseChangeableFile(run, "command interpreter (COMSPEC)", interpreter.View(),
                              interpreter.View());
}

session::Outcome RefuseForeignHardLink(session::Run& run, std::string_view file,
                                       std::string_view shown) {
  const dos::ProcessUser me = run.platform().CurrentUser();
  dos::FileInfo info;
  // The order matters: `info` is filled by StatPath, so its fields are read after that call has
  // succeeded. A log that cannot be looked up passes here. User 0 is not exempt as owner: a run as
  // 4101 on a twice-linked file of user 0 is refused.
  if (!me.has_owners || !run.platform().StatPath(file, &info).ok() || info.link_count < 2 ||
      info.owner == me.user) {
    return session::Outcome::kGoOn;
  }
  const IdName name = DatabaseNames(run.platform());
  // The count includes the log's own name, so a link_count of 3 is told as 2 others; the test
  // above leaves at least 2 here.
  return Refuse(
      run, "caller log \"" + std::string(shown) + "\" has " + std::to_string(info.link_count - 1) +
               " other hard link(s) and belongs to " + name(ExposureKind::kOwner, info.owner) +
               ", not to " + name(ExposureKind::kOwner, me.user) +
               " as whom ZAVO runs; /APPEND writes through no such link.");
}

}  // namespace zavo::logops
