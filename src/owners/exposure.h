// Exposure: which other user could change a place, and so redirect or rewrite what a run does
// there. Pure rules on what PlacesOf found; the superuser (user 0) and group 0 are trusted always.
#ifndef ZAVO_OWNERS_EXPOSURE_H_
#define ZAVO_OWNERS_EXPOSURE_H_

#include <cstdint>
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

enum class ExposureKind { kNone, kOwner, kGroup, kEveryone };

struct Exposure {
  ExposureKind kind = ExposureKind::kNone;
  std::uint32_t id = 0;  // the owning user (kOwner) or the group that may write (kGroup)
};

// Who besides `trusted_user` and the superuser could change `place`: its owner, or a group or
// everyone that may write it. A link's own permissions mean nothing, only its owner counts.
Exposure ExposureOf(const Place& place, std::uint32_t trusted_user, Use use);

// The first place of `places` that is exposed, as a phrase for a message ("user 4101 owns
// directory "/bbs"", "every user may write in the current directory").
std::optional<std::string> FirstExposure(const std::vector<Place>& places,
                                         std::uint32_t trusted_user, Use use);

// Whether a link leads into a file that the link's owner could not write (as the kernel's
// protected_symlinks judges a link: by its owner): a link of the superuser leads anywhere,
// another user's link only to that user's own files. As a phrase when it does.
std::optional<std::string> ForeignLink(const std::vector<Place>& places);

// "directory "NAME"", "file "NAME"", "link "NAME"", or "the current directory".
std::string PlaceName(const Place& place);

// Whether `user` with `group` as its only group may make and remove names in the directory.
bool MayWriteIn(const Place& directory, std::uint32_t user, std::uint32_t group);

}  // namespace zavo::logops

#endif  // ZAVO_OWNERS_EXPOSURE_H_
