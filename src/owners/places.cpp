// Walking a name's directories and links.
#include "owners/places.h"

#include <algorithm>
#include <cerrno>

namespace zavo::logops {
namespace {

constexpr int kMostLinks = 40;  // as the system allows on one name

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Failures that only say the name leads nowhere.
bool LeadsNowhere(const dos::Status& s) {
  const int e = s.host_error();
  return e == ENOENT || e == ENOTDIR || e == ELOOP || e == ENAMETOOLONG;
}

// Fills in who may write `place`, a place that is no link.
dos::Status AddWriters(dos::Platform& platform, Place* place) {
  if (dos::Status s = platform.WritersOf(place->name, &place->writers); !s.ok()) return s;
  for (const std::uint32_t group : place->writers.groups) {
    WritingGroup writing;
    writing.id = group;
    if (dos::Status s = platform.GroupMembers(group, &writing.members, &writing.known); !s.ok()) {
      return s;
    }
    place->groups.push_back(std::move(writing));
  }
  return dos::Status::Ok();
}

class Walk {
 public:
  Walk(dos::Platform& platform, std::vector<Place>* places)
      : platform_(platform), places_(*places) {}

  // Adds the directories of `name` and then its last part; *next receives the name a link
  // holds (empty when the walk is over).
  dos::Status Step(const std::string& name, std::string* next) {
    next->clear();
    const std::size_t last = LastSeparator(name);
    if (dos::Status s = AddDirectories(name, last); !s.ok() || stopped_) return s;
    dos::FileInfo info;
    if (dos::Status s = platform_.StatLink(name, &info); !s.ok()) return Stop(s);
    if (info.kind != dos::FileKind::kLink) return Add(name, PlaceRole::kFile, info);
    places_.push_back({name, PlaceRole::kLink, info, {}, {}, {}});
    std::string held;
    if (dos::Status s = platform_.ReadLink(name, &held); !s.ok()) return Stop(s);
    const bool absolute = !held.empty() && IsSeparator(held[0]);
    *next = absolute || last == std::string::npos ? held : name.substr(0, last + 1) + held;
    return dos::Status::Ok();
  }

  bool stopped() const { return stopped_; }

 private:
  static std::size_t LastSeparator(const std::string& name) {
    const auto found = std::find_if(name.rbegin(), name.rend(), IsSeparator);
    return found == name.rend() ? std::string::npos
                                : static_cast<std::size_t>(name.rend() - found) - 1;
  }

  // "/" or "." first, then each longer prefix that ends before a separator, up to `last`.
  dos::Status AddDirectories(const std::string& name, std::size_t last) {
    const bool absolute = !name.empty() && IsSeparator(name[0]);
    std::vector<std::string> directories = {absolute ? "/" : "."};
    if (last != std::string::npos) {
      for (std::size_t i = 1; i <= last; ++i) {
        if (i == last || (IsSeparator(name[i]) && !IsSeparator(name[i - 1]))) {
          const std::string prefix = name.substr(0, i);
          if (!prefix.empty() && !(absolute && prefix.size() == 1)) directories.push_back(prefix);
        }
      }
    }
    for (std::size_t k = 0; k < directories.size(); ++k) {
      const PlaceRole role =
          k + 1 == directories.size() ? PlaceRole::kHolder : PlaceRole::kAncestor;
      if (dos::Status s = AddDirectory(directories[k], role); !s.ok() || stopped_) return s;
    }
    return dos::Status::Ok();
  }

  // A directory, and before it the link that stands for it where the name's part is one: the
  // link's owner may replace it wherever the directory holding it is sticky.
  dos::Status AddDirectory(const std::string& name, PlaceRole role) {
    for (Place& place : places_) {
      if (place.name != name || place.role == PlaceRole::kLink) continue;
      if (role == PlaceRole::kHolder) place.role = role;  // holding weighs more than being above
      return dos::Status::Ok();
    }
    dos::FileInfo info;
    if (name != "/" && name != ".") {
      if (dos::Status s = platform_.StatLink(name, &info); !s.ok()) return Stop(s);
      if (info.kind == dos::FileKind::kLink)
        places_.push_back({name, PlaceRole::kLink, info, {}, {}, {}});
    }
    if (dos::Status s = platform_.StatPath(name, &info); !s.ok()) return Stop(s);
    if (info.kind != dos::FileKind::kDirectory) return Stop(dos::Status::Error(ENOTDIR));
    return Add(name, role, info);
  }

  // A place that is no link, with who may write it.
  dos::Status Add(const std::string& name, PlaceRole role, const dos::FileInfo& info) {
    Place place{name, role, info, {}, {}, {}};
    if (dos::Status s = AddWriters(platform_, &place); !s.ok()) return Stop(s);
    places_.push_back(std::move(place));
    return dos::Status::Ok();
  }

  dos::Status Stop(const dos::Status& s) {
    stopped_ = true;
    return LeadsNowhere(s) ? dos::Status::Ok() : s;
  }

  dos::Platform& platform_;
  std::vector<Place>& places_;
  bool stopped_ = false;
};

}  // namespace

dos::Status PlacesOf(dos::Platform& platform, std::string_view name, std::vector<Place>* places) {
  Walk walk(platform, places);
  std::string current(name);
  for (int hop = 0; hop <= kMostLinks && !current.empty(); ++hop) {
    std::string next;
    if (dos::Status s = walk.Step(current, &next); !s.ok() || walk.stopped()) return s;
    current = std::move(next);
  }
  return dos::Status::Ok();
}

dos::Status DirectoryPlace(dos::Platform& platform, std::string_view name, Place* place) {
  *place = Place{std::string(name), PlaceRole::kHolder, {}, {}, {}, {}};
  if (dos::Status s = platform.StatPath(name, &place->info); !s.ok()) return s;
  return AddWriters(platform, place);
}

void NameFully(dos::Platform& platform, std::vector<Place>* places) {
  for (Place& place : *places) {
    if (place.name.empty() || IsSeparator(place.name[0])) continue;
    // The directory that holds "NAME/." is NAME itself, in full.
    std::string full;
    if (platform.DirectoryName(place.name + "/.", &full).ok()) place.full_name = std::move(full);
  }
}

const Place* FinalFile(const std::vector<Place>& places) {
  const auto file = std::find_if(places.begin(), places.end(),
                                 [](const Place& p) { return p.role == PlaceRole::kFile; });
  return file == places.end() ? nullptr : &*file;
}

}  // namespace zavo::logops
