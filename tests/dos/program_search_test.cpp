// The program a shell command starts, and whether the shell would find it.
#include "dos/program_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

namespace fs = std::filesystem;

TEST(CommandProgram, FirstWordWhenItPlainlyNamesAProgram) {
  const struct {
    std::string_view command;
    std::string_view program;
  } cases[] = {
      {"tar -rf ARC.TAR LIB.LOG", "tar"},
      {"  zip -m ARC.ZIP LIB.LOG", "zip"},
      {"/usr/bin/tar -rf A B", "/usr/bin/tar"},
      {"./pack.sh A B", "./pack.sh"},
      {"tar", "tar"},
      // The shell's own words, and words whose meaning takes the shell's rules.
      {"cd /archive && tar -rf A B", ""},
      {"true $ #", ""},
      {"echo done", ""},
      {"if true; then tar -rf A B; fi", ""},
      {"\"tar\" -rf A B", ""},
      {"$ARCHIVER -rf A B", ""},
      {"TZ=UTC tar -rf A B", ""},
      {"tar>log -rf A B", ""},
      {"~/bin/pack A B", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandProgram(c.command), c.program) << c.command;
}

// POSIX only: the dry run looks along PATH only where the shell is a POSIX shell.
#ifndef _WIN32
TEST(CommandProgram, ProgramIsFoundOnlyAsAFileThatMayRun) {
  testing::ScratchDir dir;
  dir.Write("bin/pack", "#!/bin/sh\n");
  fs::permissions(dir / "bin/pack", fs::perms::owner_all);
  dir.Write("bin/notes", "text\n");
  fs::permissions(dir / "bin/notes", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir / "bin/folder");
  const std::string bin = (dir / "bin").string();
  const std::string search_path = "/nonexistent:" + bin;
  Platform& platform = HostPlatform();
  EXPECT_TRUE(ProgramIsFound(platform, "pack", search_path));
  EXPECT_TRUE(ProgramIsFound(platform, bin + "/pack", "/nonexistent"));
  EXPECT_FALSE(ProgramIsFound(platform, "pack", "/nonexistent"));
  EXPECT_FALSE(ProgramIsFound(platform, "notes", search_path));
  EXPECT_FALSE(ProgramIsFound(platform, "folder", search_path));
  EXPECT_FALSE(ProgramIsFound(platform, bin + "/missing", search_path));
  // An empty entry is the current directory.
  testing::CurrentDirectory here(dir / "bin");
  EXPECT_TRUE(ProgramIsFound(platform, "pack", "/nonexistent:"));
}
#endif

}  // namespace
}  // namespace zavo::dos
