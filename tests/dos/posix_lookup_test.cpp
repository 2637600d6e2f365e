// How the host platform finds a DOS name on a case-sensitive directory: a name is found in any
// letter case whether or not it is there as spelt, a name of several parts as well as a bare one;
// the full name of a name's directory is that of the directory on the disk, whatever the last
// part is; a replacing rename takes the place of the name in whatever case it is there, and
// refuses a read-only file under it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "dos/platform.h"
#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

namespace fs = std::filesystem;

TEST(PosixLookupTest, ANameOfSeveralPartsIsFoundInAnyCase) {
  testing::ScratchDir dir;
  dir.Write("Logs/Night/CALLER", "x");
  const std::string base = dir.path().string();
  const struct {
    std::string name;
    bool found;
  } cases[] = {
      {base + "/Logs/Night/CALLER", true},   {base + "/logs/night/caller", true},
      {base + "/LOGS/Night/CALLER", true},   {base + "\\logs\\NIGHT\\Caller", true},
      {base + "/Logs/./Night/CALLER", true}, {base + "/Logs/Night/CALLER.1", false},
      {base + "/Other/Night/CALLER", false}, {base + "/logs/day/caller", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileInfo info;
    const Status s = HostPlatform().StatPath(c.name, &info);
    EXPECT_EQ(s.ok(), c.found);
    if (c.found) {
      EXPECT_EQ(info.kind, FileKind::kRegular);
      EXPECT_EQ(info.size, 1);
    } else {
      EXPECT_EQ(s.host_error(), ENOENT);
    }
  }
}

TEST(PosixLookupTest, TheDirectoryOfANameIsTheOneOnTheDiskWhateverItsLastPart) {
  testing::ScratchDir dir;
  dir.Write("Logs/CALLER", "x");
  const std::string base = dir.path().string();
  const std::string logs = base + "/Logs";
  const struct {
    std::string name;
    std::string directory;
  } cases[] = {
      {base + "/Logs/CALLER", logs},
      {base + "/logs/caller", logs},
      {base + "/LOGS/NEW.LOG", logs},
      {base + "\\logs\\NEW.LOG", logs},
      {base + "/logs//NEW.LOG", logs},
      {base + "/logs/", logs},
      {base + "/logs/.", logs},
      {base + "/Missing/NEW.LOG", base + "/Missing"},
      {"/NEW.LOG", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory;
    ASSERT_TRUE(HostPlatform().DirectoryName(c.name, &directory).ok());
    EXPECT_EQ(directory, c.directory);
  }
}

TEST(PosixLookupTest, AReplacingRenameTakesTheNameInItsCaseAndRefusesAReadOnlyFile) {
  const struct {
    const char* on_disk;  // the file under the new name before the rename, "" for none
    bool read_only;
    int error;
    const char* after;  // the name that holds the moved file afterwards, "" when refused
  } cases[] = {
      {"", false, 0, "CALLER.1"},         {"CALLER.1", false, 0, "CALLER.1"},
      {"caller.1", false, 0, "caller.1"}, {"CALLER.1", true, EACCES, ""},
      {"caller.1", true, EACCES, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.on_disk) + (c.read_only ? " read-only" : ""));
    testing::ScratchDir dir;
    dir.Write("ZAVO0000.SP1", "new");
    if (*c.on_disk != '\0') {
      dir.Write(c.on_disk, "old");
      if (c.read_only) testing::MakeReadOnly(dir / c.on_disk);
    }
    const Status s = HostPlatform().Rename((dir / "ZAVO0000.SP1").string(),
                                           (dir / "CALLER.1").string(), RenameMode::kReplace);
    EXPECT_EQ(s.host_error(), c.error);
    if (c.error != 0) {
      EXPECT_EQ(dir.Read("ZAVO0000.SP1"), "new");
      EXPECT_EQ(dir.Read(c.on_disk), "old");
      continue;
    }
    EXPECT_FALSE(dir.Exists("ZAVO0000.SP1"));
    EXPECT_EQ(dir.Read(c.after), "new");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "the file took a second name beside the one there";
  }
}

}  // namespace
}  // namespace zavo::dos
