// Places: every file-system object that decides what a name leads to. Whoever may change one of
// them may make the name lead elsewhere: each directory on the way (one that holds an entry can
// have it replaced), each symbolic link of the name's last part, and the file it ends at.
#ifndef ZAVO_OWNERS_PLACES_H_
#define ZAVO_OWNERS_PLACES_H_

#include <string>
#include <string_view>
#include <vector>

#include "dos/platform.h"

namespace zavo::logops {

enum class PlaceRole {
  kAncestor,  // a directory further up the name
  kHolder,    // the directory that holds the name's last part (or a link's target)
  kLink,      // a symbolic link on the way from the name to its file
  kFile,      // what the name finally denotes
};

struct Place {
  std::string name;  // as the platform is asked for it
  PlaceRole role = PlaceRole::kFile;
  dos::FileInfo info;  // a link's own owner for kLink, the object's otherwise
};

// The places of `name`, in the order they are met: the directories of the name from the top
// ("/" or the current directory "."), then its last part; when that is a link, the link and
// then the places of the name it holds, and so on. A name that leads nowhere (a part missing,
// no directory, too many links) ends the list early and is no failure: the run's own checks
// report it. Any other failure to look (an I/O error) is given back, with what was found.
dos::Status PlacesOf(dos::Platform& platform, std::string_view name, std::vector<Place>* places);

// The file that the places of a name lead to, or nullptr when the name leads to none.
const Place* FinalFile(const std::vector<Place>& places);

}  // namespace zavo::logops

#endif  // ZAVO_OWNERS_PLACES_H_
