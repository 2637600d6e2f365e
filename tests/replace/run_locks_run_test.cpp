// The temporary files' own names: a caller log or a move command file under one of them, or
// through a link to one, is refused before anything is done.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

TEST(RunLocksRunTest, ALogOrMoveCommandFileWithATemporaryFilesNameIsRefused) {
  struct Case {
    std::string file;  // the user's file with the reserved name
    std::vector<std::string> arguments;
    std::string error;
    std::string link;  // a symbolic link CALLER to `file`, when not empty
  };
  const std::vector<Case> cases = {
      {"ZAVOLOG.TMP",
       {"ZAVOLOG.TMP", "/APPEND", "x"},
       "Error: caller log \"ZAVOLOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"movelog.tmp",
       {"movelog.tmp", "/SPLIT"},
       "Error: caller log \"MOVELOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"sub/ZavoLog.Tmp",
       {"sub/ZavoLog.Tmp", "/FIX"},
       "Error: caller log \"SUB/ZAVOLOG.TMP\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
      {"zavolog.tmp",
       {"CALLER", "/PURGE", "30"},
       "Error: caller log \"CALLER\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       "zavolog.tmp"},
      {"MoveLog.tmp",
       {"LOG", "/MOVE", "30", "MoveLog.tmp"},
       "Error: move command file \"MoveLog.tmp\" has the name of a temporary file (ZAVOLOG.TMP or "
       "MOVELOG.TMP). Nothing done.\n",
       ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string content = c.file.starts_with("MoveLog") ? kMoveCommandFile : DatedLog();
    dir.Write(c.file, content);
    dir.Write("LOG", DatedLog());
    if (!c.link.empty()) fs::create_symlink(c.link, dir / "CALLER");
    OverlapPlatform platform;
    const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
    EXPECT_TRUE(result.output.ends_with(c.error + ExitLine(1))) << c.file << result.output;
    EXPECT_EQ(result.exit_code, 1) << c.file;
    EXPECT_EQ(dir.Read(c.file), content) << c.file;
    EXPECT_EQ(dir.Read("LOG"), DatedLog()) << c.file;
  }
}

}  // namespace
}  // namespace zavo::testing
