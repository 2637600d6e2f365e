// Names that do not fit, through the built binary: a log path, a command-file path or a name
// formed from them that is longer than it may be is refused before anything changes, never cut
// (a cut name would be another file).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/age_rule_example.h"
#include "support/host_shell.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

const std::string kMoveTitle = "Move old entries from the caller log into archive...\n";

// A relative path of exactly `length` characters: directories of 100 characters (with their
// slash), then a file name of 'C's that fills it. Upper case, as the program forms new names.
std::string PathOfLength(std::size_t length) {
  std::string path;
  while (length - path.size() > 101) path += std::string(99, 'D') + "/";
  path += std::string(length - path.size(), 'C');
  return path;
}

void WriteWithDirectories(const ScratchDir& dir, const std::string& path,
                          const std::string& bytes) {
  std::filesystem::create_directories((dir / path).parent_path());
  dir.Write(path, bytes);
}

std::string Refusal(const std::string& what, int capacity) {
  return "Error: " + what + " is longer than " + std::to_string(capacity) +
         " characters. Nothing done.\n" + ExitLine(1);
}

// A log path of 258 characters whose first 255 characters name another file: that file is not
// the one appended to, nor is anything else.
TEST(NameLengthEndToEnd, LogPathLongerThan255IsRefused) {
  ScratchDir dir;
  const std::string log_path = PathOfLength(258);
  const std::string cut_path = log_path.substr(0, 255);
  const std::string log = NumberedLog(5);
  WriteWithDirectories(dir, log_path, log);
  dir.Write(cut_path, log);
  for (const char* operation : {"/APPEND", "/FIX", "/SPLIT", "/PURGE"}) {
    SCOPED_TRACE(operation);
    const ProcessResult result = RunZavo(dir.path(), {log_path, operation, "x"});
    EXPECT_EQ(result.output, Banner() + Refusal("caller log path", 255));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(dir.Read(log_path), log);
    EXPECT_EQ(dir.Read(cut_path), log);
  }
}

TEST(NameLengthEndToEnd, LogPathOf255IsUsed) {
  ScratchDir dir;
  const std::string log_path = PathOfLength(255);
  const std::string log = NumberedLog(5);
  WriteWithDirectories(dir, log_path, log);
  const ProcessResult result = RunZavo(dir.path(), {log_path, "/APPEND", "/NOINFO", "x"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read(log_path), log + Record("      ZAVO: x"));
}

// The split names add ".1" and ".2" to a log name without extension: from 254 characters on
// they would not fit, and cut they would be one and the same file.
TEST(NameLengthEndToEnd, SplitNamesThatDoNotFitAreRefused) {
  const std::string log = NumberedLog(6, {3});
  for (const std::size_t length : {254, 255}) {
    SCOPED_TRACE(length);
    ScratchDir dir;
    const std::string log_path = PathOfLength(length);
    WriteWithDirectories(dir, log_path, log);
    const ProcessResult result = RunZavo(dir.path(), {log_path, "/SPLIT"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.output.ends_with("Split log into two semi-equal files...\n" +
                                        Refusal("split file name", 255)))
        << result.output;
    EXPECT_EQ(dir.Read(log_path), log);
    const auto entries = std::filesystem::directory_iterator((dir / log_path).parent_path());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);  // the log alone
  }
  ScratchDir dir;
  const std::string log_path = PathOfLength(253);
  WriteWithDirectories(dir, log_path, log);
  const ProcessResult result = RunZavo(dir.path(), {log_path, "/SPLIT"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read(log_path + ".1") + dir.Read(log_path + ".2"), log);
}

struct MoveCase {
  const char* name;
  std::string command_file_path;
  std::string command_file;
  std::string refusal;  // empty: the run goes ahead
};

const std::string kSucceed = HostCommands().succeed;

// The move command file's path, its archive and library-log pictures (20 characters at most)
// and the command with both names filled in (255 at most).
TEST(NameLengthEndToEnd, MoveNamesThatDoNotFitAreRefused) {
  // A command line of `length` characters that holds both marks and succeeds.
  const auto command = [](std::size_t length) {
#ifdef _WIN32
    std::string line = "rem $ # ";
#else
    std::string line = "test -n $ && test -n # && : ";
#endif
    return line + std::string(length - line.size(), 'x');
  };
  const std::vector<MoveCase> cases = {
      {"command file path of 256", PathOfLength(256), kSucceed + "\r\nARC.TAR\r\nLIBmmddyy.LOG\r\n",
       Refusal("move command file path", 255)},
      {"command file path of 255", PathOfLength(255), kSucceed + "\r\nARC.TAR\r\nLIBmmddyy.LOG\r\n",
       ""},
      {"archive picture of 21", "MOVE.CMD",
       kSucceed + "\r\nARCHIVE/ARCmmddyy.TAR\r\nLIBmmddyy.LOG\r\n",
       Refusal("archive file name", 20)},
      {"library picture of 21", "MOVE.CMD", kSucceed + "\r\nARC.TAR\r\nLIBRARY/LIBmmddyy.LOG\r\n",
       Refusal("library log name", 20)},
      {"pictures of 20", "MOVE.CMD",
       kSucceed + "\r\nARCHIVE/ARCmmyy.TARS\r\nLIBRARY/LIBmmddyy.LG\r\n", ""},
      {"command too long with the archive name", "MOVE.CMD",
       command(245) + "\r\nARCHIVE1.TAR\r\nL.LOG\r\n", Refusal("move command", 255)},
      {"command too long with the library log name", "MOVE.CMD",
       command(238) + "\r\nA\r\nLIBRARY/LIBmmddyy.LG\r\n", Refusal("move command", 255)},
      {"command of 255 with both names", "MOVE.CMD",
       command(235) + "\r\nARC.TAR\r\nLIBmmddyy.LOGXX\r\n", ""},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string log = Records(AgeRuleExampleLines());
    dir.Write("CALLER", log);
    std::filesystem::create_directory(dir / "ARCHIVE");
    std::filesystem::create_directory(dir / "LIBRARY");
    WriteWithDirectories(dir, c.command_file_path, c.command_file);
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", c.command_file_path});
    if (c.refusal.empty()) {
      EXPECT_EQ(result.exit_code, 0) << result.output;
      EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
      continue;
    }
    EXPECT_EQ(result.output, Heading("CALLER") + kMoveTitle + c.refusal);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(dir.Read("CALLER"), log);
    EXPECT_FALSE(dir.Exists("MOVELOG.TMP"));
    EXPECT_FALSE(dir.Exists("ZAVOLOG.TMP"));
  }
}

}  // namespace
}  // namespace zavo::testing
