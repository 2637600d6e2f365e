// Choosing the user a superuser's run acts as, and becoming that user.
#include "owners/acting_user.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "log/log_refusals.h"
#include "log/notes.h"
#include "owners/change_checks.h"
#include "owners/exposure.h"

namespace zavo::logops {
namespace {

using session::Outcome;

constexpr std::uint32_t kSuperuser = 0;

std::string Reason(const dos::Status& s) {
  return "DOS error " + std::to_string(dos::DosErrorNumber(s, dos::IoDirection::kOther));
}

// The places owned by another user than the superuser, whose owner could make the run's names
// lead elsewhere: a directory's owner may replace what it holds, a link's owner may replace the
// link where its directory is sticky. The log file itself is not one of them: its owner may
// change what it holds, which the run only rewrites, but not where a name leads, and a root
// run keeps such a log's owner (the BBS user's log in root's directories).
std::vector<const Place*> OwnedByUsers(const std::vector<Place>& places) {
  std::vector<const Place*> owned;
  for (const Place& place : places) {
    if (place.role != PlaceRole::kFile && place.info.owner != kSuperuser) owned.push_back(&place);
  }
  return owned;
}

}  // namespace

ActingChoice ChooseActingUser(const std::vector<Place>& places, const IdName& name) {
  const auto User = [&name](std::uint32_t id) { return name(ExposureKind::kOwner, id); };
  const std::vector<const Place*> owned = OwnedByUsers(places);
  if (owned.empty()) {
    const std::optional<std::string> exposed = FirstExposure(places, kSuperuser, Use::kWork, name);
    if (!exposed) return {};
    return {ActingChoice::Kind::kRefuse, 0,
            "ZAVO runs as root, and " + *exposed + ", so another user could redirect the run (" +
                Mending(places, kSuperuser, Use::kWork, name) + ")."};
  }
  const std::uint32_t user = owned.front()->info.owner;
  for (const Place* place : owned) {
    if (place->info.owner == user) continue;
    return {ActingChoice::Kind::kRefuse, 0,
            "ZAVO runs as root, and the files of this run belong to different users: " +
                User(user) + " owns " + PlaceName(*owned.front()) + ", " + User(place->info.owner) +
                " owns " + PlaceName(*place) + " (" + ChownCommand(*place, user, name) + ")."};
  }
  return {ActingChoice::Kind::kActAs, user, User(user) + " owns " + PlaceName(*owned.front())};
}

std::optional<std::string> RefusalToWrite(const std::vector<Place>& places,
                                          const ActingChoice& choice, std::uint32_t group,
                                          const IdName& name) {
  for (const Place& place : places) {
    if (place.role != PlaceRole::kHolder) continue;
    const WriteAccess access = MayWriteIn(place, choice.user, group);
    if (access == WriteAccess::kMay) continue;
    const std::string acting = "ZAVO runs as root and would act as " +
                               name(ExposureKind::kOwner, choice.user) + " (" + choice.reason;
    const std::string give = ChownCommand(place, choice.user, name);
    if (access == WriteAccess::kMayNot) {
      return acting + "), who may not write in " + PlaceName(place) + "; give it to that user (" +
             give + ").";
    }
    return acting + "), but " + PlaceName(place) +
           " has an access list that ZAVO cannot read (built without libacl), so whether that "
           "user may write there is not known; give it to that user without the list (setfacl -b " +
           ShellWord(CommandName(place)) + "; " + give + ").";
  }
  return std::nullopt;
}

namespace {

// The user `choice` names, as a login of the user has it, in *entry; refuses a user without an
// entry in the database and one who may not write where the run makes its files.
Outcome FindChosenUser(session::Run& run, std::vector<Place>& places, const ActingChoice& choice,
                       const IdName& name, dos::UserEntry* entry) {
  dos::Platform& platform = run.platform();
  if (const dos::Status s = platform.FindUser(choice.user, entry); !s.ok()) {
    return Refuse(run,
                  "ZAVO runs as root and would act as " + name(ExposureKind::kOwner, choice.user) +
                      " (" + choice.reason + "), who " +
                      (s.host_error() == ENOENT ? "has no entry in the user database."
                                                : "could not be looked up (" + Reason(s) + ")."));
  }
  if (!RefusalToWrite(places, choice, entry->group, name)) return Outcome::kGoOn;
  // Told with full names, so that the commands it suggests work from anywhere.
  NameFully(platform, &places);
  return Refuse(run, *RefusalToWrite(places, choice, entry->group, name));
}

// The superuser's run: refuses, goes on as it is, or acts as the user the places choose.
Outcome ActAsChosen(session::Run& run, std::vector<Place> places) {
  dos::Platform& platform = run.platform();
  Place here;
  if (const dos::Status s = DirectoryPlace(platform, ".", &here); !s.ok()) {
    return Refuse(run,
                  "could not find out who may change the current directory (" + Reason(s) + ").");
  }
  const auto current =
      std::find_if(places.begin(), places.end(), [](const Place& p) { return p.name == "."; });
  if (current != places.end()) {
    current->role = PlaceRole::kHolder;
  } else {
    places.push_back(here);
  }
  const IdName name = DatabaseNames(platform);
  const ActingChoice choice = ChooseActingUser(places, name);
  switch (choice.kind) {
    case ActingChoice::Kind::kAsIs:
      return Outcome::kGoOn;
    case ActingChoice::Kind::kRefuse:
      // Told again with full names, so that the command it suggests works from anywhere.
      NameFully(platform, &places);
      return Refuse(run, ChooseActingUser(places, name).reason);
    case ActingChoice::Kind::kActAs:
      break;
  }
  // The user's own groups, as a login of the user has them: never the log's group by itself.
  dos::UserEntry entry;
  if (const Outcome refused = FindChosenUser(run, places, choice, name, &entry);
      refused != Outcome::kGoOn) {
    return refused;
  }
  if (const Outcome refused = RefuseThirdWriters(run, places, {choice.user, entry.group});
      refused != Outcome::kGoOn) {
    return refused;
  }
  const std::string who =
      name(ExposureKind::kOwner, choice.user) + " and " + name(ExposureKind::kGroup, entry.group);
  if (const dos::Status s = platform.ActAs(choice.user, entry.group); !s.ok()) {
    return Refuse(run, "could not act as " + who + " (" + Reason(s) + ").");
  }
  PrintNote(run, "ZAVO runs as root and acts as " + who + " for the whole run, since " +
                     choice.reason + ".");
  return Outcome::kGoOn;
}

}  // namespace

ActingUser ActForOwners(session::Run& run, std::string_view file, std::string_view shown) {
  dos::Platform& platform = run.platform();
  const dos::ProcessUser me = platform.CurrentUser();
  if (!me.has_owners) return {};
  const std::string log = "caller log \"" + std::string(shown) + "\"";
  std::vector<Place> places;
  if (const dos::Status s = PlacesOf(platform, file, &places); !s.ok()) {
    return {Refuse(run, "could not find out who may change " + log + " (" + Reason(s) + ").")};
  }
  if (const std::optional<std::string> link = ForeignLink(places, DatabaseNames(platform))) {
    return {Refuse(run, log + " is not followed: " + *link + ".")};
  }
  if (!me.Superuser()) return {};
  return {ActAsChosen(run, std::move(places)), true};
}

}  // namespace zavo::logops
