// Exposure: which other user could change a place, and so redirect or rewrite what a run does
// there. Pure rules on what PlacesOf found; the superuser (user 0) and group 0 are trusted always.
#ifndef ZAVO_OWNERS_EXPOSURE_H_
#define ZAVO_OWNERS_EXPOSURE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "owners/places.h"

namespace zavo::logops {

// What the run does with the name whose places are judged.
enum class Use {
  kRead,  // reads a file it trusts to say what to run: its content counts, and a sticky
          // directory, where others may not replace what is there, protects it
  kWork,  // works on the file and makes files beside it: the file does not count (its owner
          // may change what it holds, which the run only rewrites, not where a name leads),
          // but a name that another user may add beside it does
};

enum class ExposureKind {
  kNone,
  kOwner,       // id: the owning user
  kGroup,       // id: a group that may write, with a user besides the trusted ones (or unknown)
  kEveryone,    // every user may write
  kListedUser,  // id: a user that an access-list entry lets write
  kUnreadable,  // an access list that could not be read
};

struct Exposure {
  ExposureKind kind = ExposureKind::kNone;
  std::uint32_t id = 0;
};

// The users a run trusts: the user it acts as and that user's group, besides the superuser. A
// group counts as trusted where the database lists no user in it but these two, and either
// lists the group or it is the trusted group itself.
struct Trusted {
  // A user alone trusts group 0 with it.
  Trusted(std::uint32_t trusted_user, std::uint32_t trusted_group = 0)  // NOLINT: implicit
      : user(trusted_user), group(trusted_group) {}
  std::uint32_t user;
  std::uint32_t group;
};

// Who besides the trusted users could change `place`: its owner, a user or group that may write
// it (by its permission bits or its access list), or everyone. A link's own permissions mean
// nothing, only its owner counts.
Exposure ExposureOf(const Place& place, Trusted trusted, Use use);

// The name of a user or a group in a message: "user bbs", "group 4101".
using IdName = std::function<std::string(ExposureKind kind, std::uint32_t id)>;
// "user 4101", "group 9": the numbers alone.
std::string NumericName(ExposureKind kind, std::uint32_t id);

// "user bbs", "group staff": the user database's names, the number where it has no entry.
IdName DatabaseNames(dos::Platform& platform);

// The first place of `places` that is exposed, as a phrase for a message ("user 4101 owns
// directory "/bbs"", "every user may write in the current directory").
std::optional<std::string> FirstExposure(const std::vector<Place>& places, Trusted trusted, Use use,
                                         const IdName& name = NumericName);

// How to take away what the first exposed place of `places` gives others, as the command that
// does it on that place ("chmod o-w /bbs", "setfacl -x u:alice /bbs"); empty when none is exposed.
std::string Mending(const std::vector<Place>& places, Trusted trusted, Use use,
                    const IdName& name = NumericName);

// Whether a link leads into a file that the link's owner could not write (as the kernel's
// protected_symlinks judges a link: by its owner): a link of the superuser leads anywhere,
// another user's link only to that user's own files. As a phrase when it does.
std::optional<std::string> ForeignLink(const std::vector<Place>& places,
                                       const IdName& name = NumericName);

// The name of `place` in a command of a message: its full name where NameFully gave it one.
const std::string& CommandName(const Place& place);

// The command that gives `place` to `user` ("chown bbs: /bbs", with -h for a link).
std::string ChownCommand(const Place& place, std::uint32_t user, const IdName& name);

// `name` as one word of a shell command: as it is when it holds no character the shell treats
// specially, else in single quotes.
std::string ShellWord(const std::string& name);

// "directory "NAME"", "file "NAME"", "link "NAME"", or "the current directory".
std::string PlaceName(const Place& place);

// Whether a user may make and remove names in a directory, as far as its place tells.
enum class WriteAccess {
  kMay,
  kMayNot,
  kNotKnown,  // an access list that this build cannot read decides
};

// Whether `user`, acting with `group` as its primary group and with every group whose users
// (place.groups) include it, may make and remove names in `directory`. As the system judges:
// the first class that applies to the user decides, with its write and search bits (the owner;
// then an access-list entry of the user or one of its groups, limited by the list's mask as
// the group bits show it; then everyone). A list's entries are known only where they let write,
// so where none lets the user, everyone's bits decide (a refusal of every user's writing
// follows then anyway).
WriteAccess MayWriteIn(const Place& directory, std::uint32_t user, std::uint32_t group);

}  // namespace zavo::logops

#endif  // ZAVO_OWNERS_EXPOSURE_H_
