// Acting for a user: a run of the superuser on files that another user owns or may change does
// the whole run as that user, so that it gives the user nothing the user could not do alone.
//
// The places that decide are those of the caller log (its directories, links and file) and the
// current directory, where the temporary files, library logs and archives are made. When one
// other user owns any of them, the run acts as that user, with the user's own groups from the
// user database (never the log's group unless the user is in it), from before the first file is
// opened to the end, and the archiver runs as a login of that user would (Platform::RunCommand).
// A user without an entry in the database is refused. When two users own them, or the user may not
// write in a directory the run writes in (by its bits, its groups and access-list entries alike),
// or no user owns them but another may write in one, the run is refused before anything changes.
// Runs of other users, and runs of the superuser on its own files, go on as they are; in every run
// a link into a file its owner could not write is refused.
#ifndef ZAVO_OWNERS_ACTING_USER_H_
#define ZAVO_OWNERS_ACTING_USER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "owners/exposure.h"
#include "owners/places.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

struct ActingChoice {
  enum class Kind { kAsIs, kActAs, kRefuse };
  Kind kind = Kind::kAsIs;
  std::uint32_t user = 0;
  // kActAs: why ("user bbs owns directory "/bbs/n1""); kRefuse: the refusal's text, without
  // the prefix and "Nothing done.".
  std::string reason;
};

// The choice for a superuser's run from the places of the log and the current directory, with
// users and groups named by `name` in the texts. Whether the chosen user may write where the run
// makes its files is told by RefusalToWrite, once the user's groups are known.
ActingChoice ChooseActingUser(const std::vector<Place>& places, const IdName& name = NumericName);

// For a choice to act as a user (kActAs) who would act with `group` as its primary group (and
// the groups that list it), the refusal's text where that user may not write, or cannot be told
// to, in a directory that holds the run's files (MayWriteIn, every way the system lets write);
// nullopt where it may write in all of them.
std::optional<std::string> RefusalToWrite(const std::vector<Place>& places,
                                          const ActingChoice& choice, std::uint32_t group,
                                          const IdName& name = NumericName);

// Who a run acts as, once ActForOwners has chosen.
struct ActingUser {
  session::Outcome outcome = session::Outcome::kGoOn;  // kFinishRun after a refusal
  // The run was started by the superuser (and acts for another user when it said so).
  bool superuser_run = false;
};

// The first step of every run with a log name, before any file is opened: refuses a log name
// that leads through another user's link into a file of someone else, and in a superuser's run
// acts for the owner as above, saying so on one line.
// `file` is the log's name as the file system is asked for it, `shown` as messages print it (the
// pair before the name is known to fit a logops::LogName).
ActingUser ActForOwners(session::Run& run, std::string_view file, std::string_view shown);

}  // namespace zavo::logops

#endif  // ZAVO_OWNERS_ACTING_USER_H_
