// The rules of exposure.
#include "owners/exposure.h"

namespace zavo::logops {
namespace {

constexpr std::uint32_t kSuperuser = 0;
constexpr std::uint32_t kGroupWrite = 0020;
constexpr std::uint32_t kOthersWrite = 0002;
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

}  // namespace

Exposure ExposureOf(const Place& place, std::uint32_t trusted_user, Use use) {
  const dos::FileInfo& info = place.info;
  if (place.role == PlaceRole::kFile && use == Use::kWork) return {};
  if (info.owner != kSuperuser && info.owner != trusted_user) {
    return {ExposureKind::kOwner, info.owner};
  }
  if (place.role == PlaceRole::kLink) return {};
  if (IsDirectory(place) && StickyProtects(place, use)) return {};
  if ((info.permissions & kOthersWrite) != 0) return {ExposureKind::kEveryone, 0};
  if ((info.permissions & kGroupWrite) != 0 && info.group != kSuperuser) {
    return {ExposureKind::kGroup, info.group};
  }
  return {};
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

std::optional<std::string> FirstExposure(const std::vector<Place>& places,
                                         std::uint32_t trusted_user, Use use) {
  for (const Place& place : places) {
    const Exposure exposure = ExposureOf(place, trusted_user, use);
    const std::string in = IsDirectory(place) ? "in " : "";
    switch (exposure.kind) {
      case ExposureKind::kNone:
        continue;
      case ExposureKind::kOwner:
        return "user " + std::to_string(exposure.id) + " owns " + PlaceName(place);
      case ExposureKind::kGroup:
        return "group " + std::to_string(exposure.id) + " may write " + in + PlaceName(place);
      case ExposureKind::kEveryone:
        return "every user may write " + in + PlaceName(place);
    }
  }
  return std::nullopt;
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
