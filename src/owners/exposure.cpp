// The rules of exposure.
#include "owners/exposure.h"

namespace zavo::logops {
namespace {

constexpr std::uint32_t kSuperuser = 0;
constexpr std::uint32_t kSticky = 01000;

bool IsDirectory(const Place& place) {
  return place.role == PlaceRole::kAncestor || place.role == PlaceRole::kHolder;
}

// In a sticky directory only an entry's owner (or the directory's) may remove or replace it.
// That protects every entry on the way to a name, and the name itself when the run only reads
// it; the run that makes files there would meet the names others may add.
bool StickyProtects(const Place& place, Use use) {
  if ((place.info.permissions & kSticky) == 0) return false;
  return place.role == PlaceRole::kAncestor || use == Use::kRead;
}

// A group whose users the database lists, none of them untrusted; or the trusted group itself
// when the database does not list it (as with numeric ids alone).
bool GroupTrusted(const WritingGroup& group, Trusted trusted) {
  if (!group.known && group.id != trusted.group) return false;
  for (const std::uint32_t member : group.members) {
    if (member != kSuperuser && member != trusted.user) return false;
  }
  return true;
}

}  // namespace

Exposure ExposureOf(const Place& place, Trusted trusted, Use use) {
  const dos::FileInfo& info = place.info;
  if (place.role == PlaceRole::kFile && use == Use::kWork) return {};
  if (info.owner != kSuperuser && info.owner != trusted.user) {
    return {ExposureKind::kOwner, info.owner};
  }
  if (place.role == PlaceRole::kLink) return {};
  if (IsDirectory(place) && StickyProtects(place, use)) return {};
  const dos::Writers& writers = place.writers;
  if (writers.unreadable) return {ExposureKind::kUnreadable, 0};
  if (writers.everyone) return {ExposureKind::kEveryone, 0};
  for (const std::uint32_t user : writers.users) {
    if (user != kSuperuser && user != trusted.user) return {ExposureKind::kListedUser, user};
  }
  for (const WritingGroup& group : place.groups) {
    if (!GroupTrusted(group, trusted)) return {ExposureKind::kGroup, group.id};
  }
  return {};
}

namespace {

// The first exposed place in *found (nullptr when none is) and its exposure.
Exposure FirstExposed(const std::vector<Place>& places, Trusted trusted, Use use,
                      const Place** found) {
  *found = nullptr;
  for (const Place& place : places) {
    const Exposure exposure = ExposureOf(place, trusted, use);
    if (exposure.kind == ExposureKind::kNone) continue;
    *found = &place;
    return exposure;
  }
  return {};
}

}  // namespace

std::string NumericName(ExposureKind kind, std::uint32_t id) {
  return (kind == ExposureKind::kGroup ? "group " : "user ") + std::to_string(id);
}

std::string PlaceName(const Place& place) {
  if (place.name == ".") return "the current directory";
  switch (place.role) {
    case PlaceRole::kAncestor:
    case PlaceRole::kHolder:
      return "directory \"" + place.name + "\"";
    case PlaceRole::kLink:
      return "link \"" + place.name + "\"";
    case PlaceRole::kFile:
      break;
  }
  return "file \"" + place.name + "\"";
}

std::optional<std::string> FirstExposure(const std::vector<Place>& places, Trusted trusted, Use use,
                                         const IdName& name) {
  const Place* place = nullptr;
  const Exposure exposure = FirstExposed(places, trusted, use, &place);
  if (place == nullptr) return std::nullopt;
  const std::string in = IsDirectory(*place) ? "in " : "";
  const std::string what = PlaceName(*place);
  switch (exposure.kind) {
    case ExposureKind::kNone:
    case ExposureKind::kOwner:
      break;
    case ExposureKind::kGroup:
      return name(exposure.kind, exposure.id) + " may write " + in + what;
    case ExposureKind::kEveryone:
      return "every user may write " + in + what;
    case ExposureKind::kListedUser:
      return name(exposure.kind, exposure.id) + " may write " + in + what +
             " by an access-list entry";
    case ExposureKind::kUnreadable:
      return what + " has an access list that ZAVO cannot read (built without libacl)";
  }
  return name(exposure.kind, exposure.id) + " owns " + what;
}

std::string Mending(const std::vector<Place>& places, Trusted trusted, Use use,
                    const IdName& name) {
  const Place* place = nullptr;
  const Exposure exposure = FirstExposed(places, trusted, use, &place);
  const auto entry = [&](const char* tag) {
    std::string id = name(exposure.kind, exposure.id);
    return "setfacl -x " + std::string(tag) + id.substr(id.find(' ') + 1);
  };
  switch (exposure.kind) {
    case ExposureKind::kNone:
      return {};
    case ExposureKind::kOwner:
      return "chown";
    case ExposureKind::kEveryone:
      return "chmod o-w";
    case ExposureKind::kListedUser:
      return entry("u:");
    case ExposureKind::kUnreadable:
      return "setfacl -b";
    case ExposureKind::kGroup:
      break;
  }
  const bool owning_group = exposure.id == place->info.group;
  return owning_group ? "chmod g-w, or chgrp to a group of the user alone" : entry("g:");
}

std::optional<std::string> ForeignLink(const std::vector<Place>& places) {
  const Place* file = FinalFile(places);
  if (file == nullptr) return std::nullopt;
  for (const Place& link : places) {
    if (link.role != PlaceRole::kLink) continue;
    if (link.info.owner == kSuperuser || link.info.owner == file->info.owner) continue;
    return PlaceName(link) + " of user " + std::to_string(link.info.owner) + " leads to " +
           PlaceName(*file) + " of user " + std::to_string(file->info.owner);
  }
  return std::nullopt;
}

bool MayWriteIn(const Place& directory, std::uint32_t user, std::uint32_t group) {
  const std::uint32_t bits = directory.info.permissions;
  if (directory.info.owner == user) return (bits & 0300) == 0300;
  if (directory.info.group == group) return (bits & 0030) == 0030;
  return (bits & 0003) == 0003;
}

}  // namespace zavo::logops
