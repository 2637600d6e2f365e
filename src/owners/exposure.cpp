// The rules of exposure.
#include "owners/exposure.h"

#include <algorithm>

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
  // A directory of mode 01777 protects as an ancestor for either use; as the holder of the name it
  // protects a run that reads, but not one that works there.
  if ((place.info.permissions & kSticky) == 0) return false;
  return place.role == PlaceRole::kAncestor || use == Use::kRead;
}

// A group whose users the database lists, none of them untrusted; or the trusted group itself
// when the database does not list it (as with numeric ids alone).
bool GroupTrusted(const WritingGroup& group, Trusted trusted) {
  if (!group.known && group.id != trusted.group) return false;
  // With trusted user 4101, members 0 and 4101 pass and a further 4102 fails, even when the group
  // is the trusted one. A known group without members passes.
  for (const std::uint32_t member : group.members) {
    if (member != kSuperuser && member != trusted.user) return false;
  }
  return true;
}

}  // namespace

Exposure ExposureOf(const Place& place, Trusted trusted, Use use) {
  const dos::FileInfo& info = place.info;
  if (place.role == PlaceRole::kFile && use == Use::kWork) return {};
  // The owner is judged before the sticky bit, because a directory's owner may remove entries in
  // it whatever that bit says, and could change the mode as well.
  if (info.owner != kSuperuser && info.owner != trusted.user) {
    return {ExposureKind::kOwner, info.owner};
  }
  if (place.role == PlaceRole::kLink) return {};
  if (IsDirectory(place) && StickyProtects(place, use)) return {};
  const dos::Writers& writers = place.writers;
  // An unreadable list is told before the other writers: it may let in anyone, so nothing found in
  // the rest could clear the place.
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
  // The order of `places` decides which exposure is told; FirstExposure and Mending agree on the
  // place because both search here.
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

IdName DatabaseNames(dos::Platform& platform) {
  // The returned function keeps a reference to `platform`, so it must not be called after the
  // platform is gone.
  return [&platform](ExposureKind kind, std::uint32_t id) {
    const bool group = kind == ExposureKind::kGroup;
    const std::string name = group ? platform.GroupName(id) : platform.UserName(id);
    return name.empty() ? NumericName(kind, id) : (group ? "group " : "user ") + name;
  };
}

std::string ShellWord(const std::string& name) {
  // An empty name is quoted too, as the shell would otherwise drop the word and leave the command
  // an argument short.
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+,:@%") == std::string::npos;
  if (plain) return name;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

const std::string& CommandName(const Place& place) {
  return place.full_name.empty() ? place.name : place.full_name;
}

std::string ChownCommand(const Place& place, std::uint32_t user, const IdName& name) {
  const std::string full = name(ExposureKind::kOwner, user);
  // Cuts the kind word off at the first space, so "user bbs" gives "chown bbs: /bbs"; an IdName
  // has to keep that form. The colon without a group makes GNU chown set the user's login group
  // too, and -h changes the link itself instead of its target.
  return std::string(place.role == PlaceRole::kLink ? "chown -h " : "chown ") +
         full.substr(full.find(' ') + 1) + ": " + ShellWord(CommandName(place));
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
  if (place == nullptr) return {};
  const std::string target = ShellWord(CommandName(*place));
  const auto entry = [&](const char* tag) {
    const std::string id = name(exposure.kind, exposure.id);
    return "setfacl -x " + std::string(tag) + id.substr(id.find(' ') + 1) + " " + target;
  };
  switch (exposure.kind) {
    case ExposureKind::kNone:
      return {};
    case ExposureKind::kOwner:
      return ChownCommand(*place, trusted.user, name);
    case ExposureKind::kEveryone:
      return std::string("chmod o-w ").append(target);
    case ExposureKind::kListedUser:
      return entry("u:");
    case ExposureKind::kUnreadable:
      return std::string("setfacl -b ").append(target);
    case ExposureKind::kGroup:
      break;
  }
  // A group other than the place's own has its right to write from an access-list entry, so that
  // entry is removed; the place's own group loses it by chmod.
  if (exposure.id != place->info.group) return entry("g:");
  return std::string("chmod g-w ")
      .append(target)
      .append(", or chgrp it to a group of the user alone");
}

std::optional<std::string> ForeignLink(const std::vector<Place>& places, const IdName& name) {
  const Place* file = FinalFile(places);
  // Without a file at the end there is no owner to compare with, so the links pass here.
  if (file == nullptr) return std::nullopt;
  for (const Place& link : places) {
    if (link.role != PlaceRole::kLink) continue;
    // A link of 4101 passes to a file of 4101 and is reported for a file of 4102 or 0; a link of
    // user 0 passes to any file.
    if (link.info.owner == kSuperuser || link.info.owner == file->info.owner) continue;
    return PlaceName(link) + " of " + name(ExposureKind::kOwner, link.info.owner) + " leads to " +
           PlaceName(*file) + " of " + name(ExposureKind::kOwner, file->info.owner);
  }
  return std::nullopt;
}

namespace {

WriteAccess Granted(bool granted) { return granted ? WriteAccess::kMay : WriteAccess::kMayNot; }

// Whether `user` with primary group `group` belongs to `writing`, as the groups it acts with
// have it: the primary group and those of the database that list it.
bool InGroup(const WritingGroup& writing, std::uint32_t user, std::uint32_t group) {
  return writing.id == group ||
         std::find(writing.members.begin(), writing.members.end(), user) != writing.members.end();
}

}  // namespace

WriteAccess MayWriteIn(const Place& directory, std::uint32_t user, std::uint32_t group) {
  const std::uint32_t bits = directory.info.permissions;
  // Making or removing a name needs both bits: mode 0770 leaves 0030 and grants, 0750 leaves 0010
  // and does not.
  const bool group_class = (bits & 0030) == 0030;  // write and search: a list's mask, if any
  // The owner's class is final: with mode 0570 the owner may not write, though the group bits
  // would let its group. It also comes before the unreadable list, which does not change the
  // owner's rights.
  if (directory.info.owner == user) return Granted((bits & 0300) == 0300);
  if (directory.writers.unreadable) return WriteAccess::kNotKnown;
  const std::vector<std::uint32_t>& listed = directory.writers.users;
  // An entry that names the user ends the search even where the mask denies it, before any group
  // or everyone is asked.
  if (std::find(listed.begin(), listed.end(), user) != listed.end()) return Granted(group_class);
  for (const WritingGroup& writing : directory.groups) {
    if (InGroup(writing, user, group)) return Granted(group_class);
  }
  // The directory's own group is the user's primary group, and it does not let write.
  if (directory.info.group == group) return WriteAccess::kMayNot;
  // Writing alone is not enough: with mode 0772 everyone may write but not search, so the answer
  // is kMayNot.
  return Granted(directory.writers.everyone && (bits & 0001) != 0);
}

}  // namespace zavo::logops
