// The program a shell command starts, and whether the shell would find it.
#include "dos/program_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

namespace fs = std::filesystem;

TEST(ProgramSearchCommandTest, FirstWordWhenItPlainlyNamesAProgram) {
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
TEST(ProgramSearchCommandTest, ProgramIsFoundOnlyAsAFileThatMayRun) {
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

TEST(ProgramSearchFormatTest, ElfScriptOrUnknown) {
  using Kind = ProgramFormat::Kind;
  const struct {
    std::string_view head;
    Kind kind;
    std::string_view interpreter;
  } cases[] = {
      {std::string_view("\x7f"
                        "ELF\x02\x01\x01\0",
                        8),
       Kind::kNative, ""},
      {"#!/bin/sh\necho hi\n", Kind::kScript, "/bin/sh"},
      {"#! /bin/sh -e\n", Kind::kScript, "/bin/sh"},
      {"#!\t/usr/bin/env bash\n", Kind::kScript, "/usr/bin/env"},
      {"#!./local-interp", Kind::kScript, "./local-interp"},
      // A script saved with CR LF names "/bin/sh\r", which is not there.
      {"#!/bin/sh\r\n", Kind::kScript, "/bin/sh\r"},
      {"#!\n", Kind::kScript, ""},
      {"#!", Kind::kScript, ""},
      {"", Kind::kUnknown, ""},
      {"just some text\n", Kind::kUnknown, ""},
      {" #!/bin/sh\n", Kind::kUnknown, ""},
      {"\x7f"
       "EL",
       Kind::kUnknown, ""},
      {"MZ\x90\0", Kind::kUnknown, ""},
  };
  for (const auto& c : cases) {
    const ProgramFormat format = ProgramFormatOf(c.head);
    EXPECT_EQ(format.kind, c.kind) << c.head;
    EXPECT_EQ(format.interpreter, c.interpreter) << c.head;
  }
}

#ifndef _WIN32
// The system's answers for files it may run but not start: what the real run's shell step
// meets (ENOENT gives "Shell Error Number: 2", ENOEXEC and EACCES 5).
TEST(ProgramSearchStartsTest, AnswersAsTheSystemStartsTheFile) {
  testing::ScratchDir dir;
  const auto program = [&dir](const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    fs::permissions(dir / name, fs::perms::owner_all);
    return (dir / name).string();
  };
  const std::string not_runnable = (dir / "not-runnable").string();
  dir.Write("not-runnable", "#!/bin/sh\n");
  const struct {
    std::string path;
    int error;  // 0: it starts
  } cases[] = {
      {program("script", "#!/bin/sh\necho hi\n"), 0},
      {program("nested", "#!" + (dir / "script").string() + "\n"), 0},
      {"/bin/sh", 0},
      {program("missing-interpreter", "#!/nonexistent/interp\n"), ENOENT},
      {program("crlf", "#!/bin/sh\r\n"), ENOENT},
      {program("text", "just some text\n"), ENOEXEC},
      {program("empty", ""), ENOEXEC},
      {program("names-nothing", "#!\n"), ENOEXEC},
      {program("names-text", "#!" + (dir / "text").string() + "\n"), ENOEXEC},
      {program("names-directory", "#!" + dir.path().string() + "\n"), EACCES},
      {program("names-not-runnable", "#!" + not_runnable + "\n"), EACCES},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckProgramStarts(HostPlatform(), c.path).host_error(), c.error) << c.path;
  }
}
#endif

}  // namespace
}  // namespace zavo::dos
