// The rules of exposure and the choice of the user a root run acts as, on places made up here.
#include "owners/exposure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "owners/acting_user.h"

namespace zavo::logops {
namespace {

// Checks the judging of places without touching a disk: At builds each place in memory from a
// role, an owner, a mode and a group. ExposureOf judges one place, while FirstExposure and Mending
// turn the finding for a list of places into a phrase and a command. ChooseActingUser picks a user
// from such a list, and RefusalToWrite comes after it, taking that choice and telling whether the
// user could write in the directories. Lists keep the order in which places are met, a link before
// what it leads to. User 0 is root, and user 7 usually stands for the BBS user.
Place At(std::string name, PlaceRole role, std::uint32_t owner, std::uint32_t mode,
         std::uint32_t group = 0) {
  Place place;
  place.name = std::move(name);
  place.role = role;
  place.info.owner = owner;
  place.info.group = group;
  place.info.permissions = mode;
  // Ancestors and holders are both directories; only the role tells one that is passed on the way
  // from one that holds the run's files.
  place.info.kind = role == PlaceRole::kLink   ? dos::FileKind::kLink
                    : role == PlaceRole::kFile ? dos::FileKind::kRegular
                                               : dos::FileKind::kDirectory;
  // A link's mode does not say who may change it, and 0777 is what systems commonly show for one,
  // so a link gets no writers. Read like a directory's bits, that mode would make root's own link
  // look open to everyone.
  if (role != PlaceRole::kLink) place.writers = dos::WritersByMode(place.info);
  // Each writing group starts as one not found in the database, with no members known. Cases about
  // membership put their own entries in through WithWriters.
  for (const std::uint32_t writing : place.writers.groups)
    place.groups.push_back({writing, false, {}});
  return place;
}

constexpr auto kAncestor = PlaceRole::kAncestor;
constexpr auto kHolder = PlaceRole::kHolder;
constexpr auto kLink = PlaceRole::kLink;
constexpr auto kFile = PlaceRole::kFile;

struct ExposureCase {
  const char* what;
  Place place;
  std::uint32_t trusted;
  Use use;
  ExposureKind kind;
  // A user for kOwner and a group for kGroup; 0 for kNone and kEveryone, which name nobody.
  std::uint32_t id;
};

TEST(ExposureTest, EachRuleOnItsOwn) {
  // Role and use decide as much as the bits. Mode 01777 stops users from renaming or removing each
  // other's entries but lets anyone add one, so it passes for an ancestor or for a file that is
  // only read, and gives kEveryone where new files are made. Likewise user 7's file with mode 0666
  // passes under kWork, while under kRead his ownership alone is an exposure, even with 0644.
  const std::vector<ExposureCase> cases = {
      {"root's directory", At("/a", kHolder, 0, 0755), 0, Use::kWork, ExposureKind::kNone, 0},
      {"a user's directory", At("/a", kHolder, 7, 0755), 0, Use::kWork, ExposureKind::kOwner, 7},
      {"the trusted user's", At("/a", kHolder, 7, 0755), 7, Use::kRead, ExposureKind::kNone, 0},
      {"group 0 may write", At("/a", kHolder, 0, 0775, 0), 0, Use::kWork, ExposureKind::kNone, 0},
      {"group 9 may write", At("/a", kHolder, 0, 0775, 9), 0, Use::kWork, ExposureKind::kGroup, 9},
      {"everyone may write", At("/a", kHolder, 0, 0777), 0, Use::kWork, ExposureKind::kEveryone, 0},
      {"sticky, above", At("/tmp", kAncestor, 0, 01777), 0, Use::kWork, ExposureKind::kNone, 0},
      {"sticky, holding new files", At("/tmp", kHolder, 0, 01777), 0, Use::kWork,
       ExposureKind::kEveryone, 0},
      {"sticky, holding a file read", At("/tmp", kHolder, 0, 01777), 0, Use::kRead,
       ExposureKind::kNone, 0},
      {"a user's link", At("/a/l", kLink, 7, 0777), 0, Use::kWork, ExposureKind::kOwner, 7},
      {"root's link", At("/a/l", kLink, 0, 0777), 0, Use::kRead, ExposureKind::kNone, 0},
      {"a user's file worked on", At("/a/f", kFile, 7, 0666), 0, Use::kWork, ExposureKind::kNone,
       0},
      {"a user's file read", At("/a/f", kFile, 7, 0644), 0, Use::kRead, ExposureKind::kOwner, 7},
      {"a file everyone may write", At("/a/f", kFile, 0, 0666), 0, Use::kRead,
       ExposureKind::kEveryone, 0},
      {"a file group 9 may write", At("/a/f", kFile, 0, 0664, 9), 0, Use::kRead,
       ExposureKind::kGroup, 9},
  };
  for (const ExposureCase& c : cases) {
    const Exposure exposure = ExposureOf(c.place, c.trusted, c.use);
    EXPECT_EQ(exposure.kind, c.kind) << c.what;
    EXPECT_EQ(exposure.id, c.id) << c.what;
  }
}

// `place` with the writers and groups given, not read from its bits.
Place WithWriters(Place place, dos::Writers writers, std::vector<WritingGroup> groups) {
  // Writers and groups are replaced together because they belong together: groups holds the
  // membership of the ids that writers.groups lists.
  place.writers = std::move(writers);
  place.groups = std::move(groups);
  return place;
}

// A directory of user 7 whose writers are given.
Place Written(dos::Writers writers, std::vector<WritingGroup> groups = {}) {
  // Mode 0755 lets nobody but the owner write, so whatever a case finds comes from the writers it
  // passes in.
  return WithWriters(At("/n", kHolder, 7, 0755, 7), std::move(writers), std::move(groups));
}

TEST(ExposureTest, EveryWayOfWritingCounts) {
  struct Case {
    const char* what;
    Place place;
    ExposureKind kind;
    std::uint32_t id;
  };
  // The trusted user and the trusted group, both numbered 7.
  const Trusted bbs{7, 7};
  // Writers are given as users, groups, everyone, and whether the list is unreadable; a group as
  // its id, whether the database has it, and its members. Known members outweigh the group's
  // number: group 9 passes when it holds only 7 and 0, and the trusted group 7 is an exposure once
  // it also holds 8. Without a database entry only the number is left, so 7 passes and 9 does not.
  const std::vector<Case> cases = {
      {"the user's own group, not in the database",
       Written({{}, {7}, false, false}, {{7, false, {}}}), ExposureKind::kNone, 0},
      {"another group, not in the database", Written({{}, {9}, false, false}, {{9, false, {}}}),
       ExposureKind::kGroup, 9},
      {"a group of the user and root alone", Written({{}, {9}, false, false}, {{9, true, {7, 0}}}),
       ExposureKind::kNone, 0},
      {"the user's group with another member",
       Written({{}, {7}, false, false}, {{7, true, {7, 8}}}), ExposureKind::kGroup, 7},
      {"an entry for another user", Written({{8}, {}, false, false}), ExposureKind::kListedUser, 8},
      {"entries for the user and root", Written({{7, 0}, {}, false, false}), ExposureKind::kNone,
       0},
      {"a list that cannot be read", Written({{}, {}, false, true}), ExposureKind::kUnreadable, 0},
      {"everyone", Written({{}, {}, true, false}), ExposureKind::kEveryone, 0},
  };
  for (const Case& c : cases) {
    const Exposure exposure = ExposureOf(c.place, bbs, Use::kWork);
    EXPECT_EQ(exposure.kind, c.kind) << c.what;
    EXPECT_EQ(exposure.id, c.id) << c.what;
  }
  // A sticky directory that holds the run's files protects nothing; above them it still does.
  Place sticky = At("/n", kHolder, 7, 01777, 7);
  EXPECT_EQ(ExposureOf(sticky, bbs, Use::kWork).kind, ExposureKind::kEveryone);
  sticky.role = kAncestor;
  EXPECT_EQ(ExposureOf(sticky, bbs, Use::kWork).kind, ExposureKind::kNone);
}

TEST(ExposureTest, PhrasesAndMendingNameWhoMayWrite) {
  // Names come back with the word "user " or "group " in front. The phrases keep it and the
  // commands leave it out, so "user alice" becomes u:alice in the setfacl line.
  const IdName names = [](ExposureKind kind, std::uint32_t id) {
    return kind == ExposureKind::kGroup ? "group staff" : id == 8 ? "user alice" : "user bbs";
  };
  struct Case {
    Place place;
    std::string phrase;
    std::string mending;
  };
  // The command depends on how the right was given. The directory's own group is 7, so writing by
  // group 9 must come from an access-list entry and is taken away with setfacl, while writing by
  // group 7 comes from the mode and needs chmod g-w. For a link, chown has -h, without which it
  // would change the owner of the link's target.
  const std::vector<Case> cases = {
      {Written({{8}, {}, false, false}),
       "user alice may write in directory \"/n\" by an access-list entry", "setfacl -x u:alice /n"},
      {Written({{}, {9}, false, false}, {{9, false, {}}}),
       "group staff may write in directory \"/n\"", "setfacl -x g:staff /n"},
      {Written({{}, {7}, false, false}, {{7, true, {7, 8}}}),
       "group staff may write in directory \"/n\"",
       "chmod g-w /n, or chgrp it to a group of the user alone"},
      {Written({{}, {}, true, false}), "every user may write in directory \"/n\"", "chmod o-w /n"},
      {Written({{}, {}, false, true}),
       "directory \"/n\" has an access list that ZAVO cannot read (built without libacl)",
       "setfacl -b /n"},
      {At("/n", kHolder, 8, 0755), "user alice owns directory \"/n\"", "chown bbs: /n"},
      {At("/n/c", kLink, 8, 0777), "user alice owns link \"/n/c\"", "chown -h bbs: /n/c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstExposure({c.place}, {7, 7}, Use::kWork, names), c.phrase);
    EXPECT_EQ(Mending({c.place}, {7, 7}, Use::kWork, names), c.mending) << c.phrase;
  }
  // With nothing exposed the mending is an empty string, whereas FirstExposure returns no value at
  // all.
  EXPECT_EQ(Mending({At("/n", kHolder, 7, 0755, 7)}, {7, 7}, Use::kWork, names), "");
}

TEST(ExposureTest, ShellWordsNeedNoQuotingToPaste) {
  // A word of plain path characters stays bare; others go into single quotes, where the shell
  // expands nothing, so $HOME and the semicolon stay text. A single quote cannot stand inside such
  // quotes: it closes them, follows as \' and opens them again, giving '/bbs/it'\''s' once the C++
  // escapes are read. The empty name becomes '' so that it still counts as an argument.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/var/bbs/archive", "/var/bbs/archive"}, {".", "."},
      {"/bbs/node 1", "'/bbs/node 1'"},         {"/bbs/it's", "'/bbs/it'\\''s'"},
      {"/bbs/$HOME;rm", "'/bbs/$HOME;rm'"},     {"", "''"},
  };
  for (const auto& [name, word] : cases) EXPECT_EQ(ShellWord(name), word) << name;
}

TEST(ExposureTest, PhrasesNameTheFirstExposedPlace) {
  EXPECT_EQ(FirstExposure({At("/", kAncestor, 0, 0755), At(".", kHolder, 0, 0777)}, 0, Use::kWork),
            "every user may write in the current directory");
  // User 5's file is exposed as well, but the directory comes earlier in the list and is the one
  // named. Without a naming function, ids appear as plain numbers.
  EXPECT_EQ(
      FirstExposure({At("/b", kHolder, 0, 0775, 9), At("/b/f", kFile, 5, 0644)}, 0, Use::kRead),
      "group 9 may write in directory \"/b\"");
  EXPECT_EQ(FirstExposure({At("/b", kHolder, 0, 0755), At("/b/f", kFile, 5, 0644)}, 0, Use::kRead),
            "user 5 owns file \"/b/f\"");
  EXPECT_FALSE(FirstExposure({At("/b", kHolder, 0, 0755)}, 0, Use::kWork));
}

TEST(ExposureTest, ALinkLeadsOnlyIntoItsOwnersFiles) {
  const Place dir = At("/n", kHolder, 7, 0755);
  // The link's owner is compared with the owner of the place it leads to: user 7 made the link,
  // but the file belongs to root.
  EXPECT_EQ(ForeignLink({dir, At("/n/c", kLink, 7, 0777), At("/etc/p", kFile, 0, 0644)}),
            "link \"/n/c\" of user 7 leads to file \"/etc/p\" of user 0");
  EXPECT_FALSE(ForeignLink({dir, At("/n/c", kLink, 7, 0777), At("/n/r", kFile, 7, 0644)}));
  // Different owners are not enough for a finding: root's link may lead to a file of user 8.
  EXPECT_FALSE(ForeignLink({dir, At("/n/c", kLink, 0, 0777), At("/n/r", kFile, 8, 0644)}));
  EXPECT_FALSE(ForeignLink({dir, At("/n/c", kLink, 7, 0777)}));  // leads nowhere
}

// Root's directory /d (group 9 unless given) with the writers that its access list gives, the
// group bits standing for the list's mask as the system shows them.
Place Listed(std::uint32_t mode, dos::Writers writers, std::vector<WritingGroup> groups = {}) {
  return WithWriters(At("/d", kHolder, 0, mode, 9), std::move(writers), std::move(groups));
}

// User 7, primary group 7, as the run would act; group 12 lists it, group 13 does not.
TEST(ExposureTest, MayWriteInCountsEveryWayTheUserMayWrite) {
  struct Case {
    const char* what;
    Place directory;
    WriteAccess access;
  };
  const WritingGroup crew{12, true, {7, 0}};
  const WritingGroup others{13, true, {8}};
  // Making a file in a directory takes both write and search permission, and the first class that
  // fits the user decides alone. Under 0577 the owner has only 5, so the 7 for everyone else does
  // not help him; 0757 does the same to the primary group. In the Listed rows the middle digit is
  // the mask: 0775 lets an entry work in full, 0765 takes search from it. An unreadable list gives
  // kNotKnown, except for the owner, whose bits settle the matter without it.
  const std::vector<Case> cases = {
      {"the owner's bits", At("/d", kHolder, 7, 0700), WriteAccess::kMay},
      {"the owner's bits decide alone", At("/d", kHolder, 7, 0577), WriteAccess::kMayNot},
      {"the owner without search", At("/d", kHolder, 7, 0677), WriteAccess::kMayNot},
      {"the primary group", At("/d", kHolder, 0, 0770, 7), WriteAccess::kMay},
      {"the primary group's bits decide", At("/d", kHolder, 0, 0757, 7), WriteAccess::kMayNot},
      {"the primary group without search", At("/d", kHolder, 0, 0760, 7), WriteAccess::kMayNot},
      {"a supplementary group", Listed(0775, {{}, {12}, false, false}, {crew}), WriteAccess::kMay},
      {"a group the user is not in", Listed(0775, {{}, {13}, false, false}, {others}),
       WriteAccess::kMayNot},
      {"a group of the database's that is not the user's",
       Listed(0775, {{}, {12}, false, false}, {{12, true, {8}}}), WriteAccess::kMayNot},
      {"another group's bits", At("/d", kHolder, 0, 0755, 9), WriteAccess::kMayNot},
      {"everyone's bits", At("/d", kHolder, 0, 0777, 9), WriteAccess::kMay},
      {"everyone's write without search", At("/d", kHolder, 0, 0776, 9), WriteAccess::kMayNot},
      {"an access-list entry of the user", Listed(0775, {{7}, {}, false, false}),
       WriteAccess::kMay},
      {"an entry of another user", Listed(0775, {{8}, {}, false, false}), WriteAccess::kMayNot},
      {"an entry of the user, the mask without search", Listed(0765, {{7}, {}, false, false}),
       WriteAccess::kMayNot},
      {"the user's entry masked out: the list gives no writer",
       Listed(0755, {{}, {}, false, false}), WriteAccess::kMayNot},
      {"a group entry of the user's", Listed(0775, {{}, {12}, false, false}, {crew}),
       WriteAccess::kMay},
      {"a list that cannot be read", Listed(0755, {{}, {}, false, true}), WriteAccess::kNotKnown},
      {"a list that cannot be read, on the user's own directory",
       WithWriters(At("/d", kHolder, 7, 0755, 7), {{}, {}, false, true}, {}), WriteAccess::kMay},
  };
  for (const Case& c : cases) EXPECT_EQ(MayWriteIn(c.directory, 7, 7), c.access) << c.what;
}

struct ChoiceCase {
  const char* what;
  std::vector<Place> places;
  ActingChoice::Kind kind;
  std::uint32_t user;
  // Empty for kAsIs and a bare phrase for kActAs, which RefusalToWrite later sets in brackets; for
  // kRefuse it is the whole message, with the command that mends it.
  std::string reason;
};

TEST(ActingUserTest, EachSetting) {
  const Place root = At("/", kAncestor, 0, 0755);
  const Place root_holder = At("/var", kHolder, 0, 0755);
  const Place here_root = At(".", kHolder, 0, 0755);
  const Place here_bbs = At(".", kHolder, 7, 0755, 7);
  const Place node_bbs = At("/n", kHolder, 7, 0755, 7);
  // The owners of the directories decide, not the owner of the log: user 7's log in root's
  // directories leaves the run as it is, while root's log in user 7's directory makes it act as 7.
  // The current directory counts like any other holder, so it can bring in the user by itself or
  // clash with another one. For two users, the suggested command gives the later directory to the
  // user found first.
  const std::vector<ChoiceCase> cases = {
      {"root's own files",
       {root, root_holder, At("/var/c", kFile, 0, 0644), here_root},
       ActingChoice::Kind::kAsIs,
       0,
       ""},
      {"the BBS user's log in root's directories",
       {root, root_holder, At("/var/c", kFile, 7, 0660, 8), here_root},
       ActingChoice::Kind::kAsIs,
       0,
       ""},
      {"the BBS user's directories",
       {root, node_bbs, At("/n/c", kFile, 7, 0660, 8), here_bbs},
       ActingChoice::Kind::kActAs,
       7,
       "user 7 owns directory \"/n\""},
      {"a root log in the user's directory",
       {root, node_bbs, At("/n/c", kFile, 0, 0644), here_bbs},
       ActingChoice::Kind::kActAs,
       7,
       "user 7 owns directory \"/n\""},
      {"only the current directory is the user's",
       {root, root_holder, here_bbs},
       ActingChoice::Kind::kActAs,
       7,
       "user 7 owns the current directory"},
      {"two users",
       {root, node_bbs, At(".", kHolder, 9, 0755)},
       ActingChoice::Kind::kRefuse,
       0,
       "ZAVO runs as root, and the files of this run belong to different users: user 7 owns "
       "directory \"/n\", user 9 owns the current directory (chown 7: .)."},
      {"a directory everyone may write",
       {root, At("/w", kHolder, 0, 0777), here_root},
       ActingChoice::Kind::kRefuse,
       0,
       "ZAVO runs as root, and every user may write in directory \"/w\", so another user could "
       "redirect the run (chmod o-w /w)."},
  };
  for (const ChoiceCase& c : cases) {
    const ActingChoice choice = ChooseActingUser(c.places);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.user, c.user) << c.what;
    EXPECT_EQ(choice.reason, c.reason) << c.what;
  }
}

// The first night of a set-up where root made the archive directory: the refusal names the user
// by name and the directory to give it.
TEST(ActingUserTest, ARefusalNamesTheUserAndTheDirectoryToChange) {
  const IdName names = [](ExposureKind kind, std::uint32_t id) {
    return std::string(kind == ExposureKind::kGroup ? "group " : "user ") +
           (id == 7 ? "bbs" : "root");
  };
  // The archive directory is root's, which adds no second user, so the choice is still to act as
  // bbs. That bbs cannot write there shows only in the second step, RefusalToWrite.
  const std::vector<Place> places = {
      At("/", kAncestor, 0, 0755), At("/var/bbs", kHolder, 7, 0755, 7),
      At("/var/bbs/CALLER", kFile, 7, 0660, 7), At("/var/bbs/archive", kHolder, 0, 0755)};
  const ActingChoice choice = ChooseActingUser(places, names);
  EXPECT_EQ(choice.kind, ActingChoice::Kind::kActAs);
  // The choice already carries the user; the 7 passed here is the group the run would act with.
  EXPECT_EQ(RefusalToWrite(places, choice, 7, names),
            "ZAVO runs as root and would act as user bbs (user bbs owns directory \"/var/bbs\"), "
            "who may not write in directory \"/var/bbs/archive\"; give it to that user (chown "
            "bbs: /var/bbs/archive).");
}

// Where the chosen user makes its files: every directory that holds them, judged with the groups
// the run acts with.
TEST(ActingUserTest, TheUserMustBeAbleToWriteWhereTheRunWrites) {
  // The current directory is what brings in user 7 in every case, since the node directories all
  // belong to root. The cases therefore differ only in whether user 7 may write in the node
  // directory.
  const Place root = At("/", kAncestor, 0, 0755);
  const Place here_bbs = At(".", kHolder, 7, 0755, 7);
  const WritingGroup crew{12, true, {7}};
  const std::string acting =
      "ZAVO runs as root and would act as user 7 (user 7 owns the current directory), ";
  struct Case {
    const char* what;
    Place node;
    // No value means that the user can write there and the run may go on.
    std::optional<std::string> refusal;
  };
  // A list that cannot be read is refused too, as an unknown answer is not taken for a yes. Its
  // command drops the list before the chown, which leaves the plain bits of the new owner to
  // decide.
  const std::vector<Case> cases = {
      {"root's directory", At("/n", kHolder, 0, 0755),
       acting + "who may not write in directory \"/n\"; give it to that user (chown 7: /n)."},
      {"the user's primary group", At("/n", kHolder, 0, 0775, 7), std::nullopt},
      {"a group that lists the user", Listed(0775, {{}, {12}, false, false}, {crew}), std::nullopt},
      {"an access-list entry of the user", Listed(0775, {{7}, {}, false, false}), std::nullopt},
      {"the entry masked out", Listed(0755, {{}, {}, false, false}),
       acting + "who may not write in directory \"/d\"; give it to that user (chown 7: /d)."},
      {"a list that cannot be read", Listed(0755, {{}, {}, false, true}),
       acting + "but directory \"/d\" has an access list that ZAVO cannot read (built without "
                "libacl), so whether that user may write there is not known; give it to that "
                "user without the list (setfacl -b /d; chown 7: /d)."},
  };
  for (const Case& c : cases) {
    // The log belongs to user 7 even where its directory refuses him, which shows that owning the
    // log does not make up for a directory he cannot write in.
    const std::vector<Place> places = {root, c.node, At(c.node.name + "/c", kFile, 7, 0660, 7),
                                       here_bbs};
    const ActingChoice choice = ChooseActingUser(places);
    // An assertion that ends the test here, because the refusal checked next has a meaning only
    // for a choice to act as a user.
    ASSERT_EQ(choice.kind, ActingChoice::Kind::kActAs) << c.what;
    EXPECT_EQ(RefusalToWrite(places, choice, 7), c.refusal) << c.what;
  }
}

}  // namespace
}  // namespace zavo::logops
