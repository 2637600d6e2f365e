// Places: every file-system object that decides what a name leads to. Whoever may change one of
// them may make the name lead elsewhere: each directory on the way (one that holds an entry can
// have it replaced), each symbolic link of the name's last part, and the file it ends at.
#ifndef ZAVO_OWNERS_PLACES_H_
#define ZAVO_OWNERS_PLACES_H_

#include <cstdint>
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

// A group that may write a place, with its users as the system's database lists them.
struct WritingGroup {
  std::uint32_t id = 0;
  bool known = false;                  // the database holds the group
  std::vector<std::uint32_t> members;  // listed members and users whose primary group it is
};

struct Place {
  std::string name;  // as the platform is asked for it
  PlaceRole role = PlaceRole::kFile;
  dos::FileInfo info;  // a link's own owner for kLink, the object's otherwise
  // Who besides the owner may write it, every way (none for a link, whose own permissions mean
  // nothing), and the users of each group in writers.groups.
  dos::Writers writers;
  std::vector<WritingGroup> groups;
  // The full name for a command in a message, set by NameFully; empty: `name` stands for it.
  std::string full_name;
};

// Gives each place with a relative name its full name (the current directory's joined to it), so
// that a command a message suggests works from any directory; where that cannot be told, the
// place keeps its name alone.
void NameFully(dos::Platform& platform, std::vector<Place>* places);

// The places of `name`, in the order they are met: the directories of the name from the top
// ("/" or the current directory "."), then its last part; when that is a link, the link and
// then the places of the name it holds, and so on. A name that leads nowhere (a part missing,
// no directory, too many links) ends the list early and is no failure: the run's own checks
// report it. Any other failure to look (an I/O error) is given back, with what was found.
// Each place but a link comes with its writers and their groups' users.
dos::Status PlacesOf(dos::Platform& platform, std::string_view name, std::vector<Place>* places);

// The place of the directory `name` (role kHolder), as PlacesOf gives it; a failure to look
// is given back.
dos::Status DirectoryPlace(dos::Platform& platform, std::string_view name, Place* place);

// The file that the places of a name lead to, or nullptr when the name leads to none.
const Place* FinalFile(const std::vector<Place>& places);

}  // namespace zavo::logops

#endif  // ZAVO_OWNERS_PLACES_H_
