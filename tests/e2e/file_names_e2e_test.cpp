// Which file a typed name denotes, through the built binary: each part of the name is looked up
// exactly as typed first, and only when that finds nothing without regard to ASCII letter case.
// Messages show the name upper-cased either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

const std::string kAppended = "Append entry-like text to the caller log...\nWorking. Done.\n";

struct NameCase {
  const char* name;
  std::vector<std::string> files;        // logs on the disk, each holding the same five lines
  std::vector<std::string> directories;  // directories on the disk
  std::string typed;
  std::string shown;
  std::string appended_to;  // the one file that gains the entry
};

TEST(FileNamesEndToEnd, TheNameAsTypedIsTriedFirst) {
  const std::vector<NameCase> cases = {
      {"lower case beside mixed case", {"caller", "Caller"}, {}, "caller", "CALLER", "caller"},
      {"mixed case beside lower case", {"caller", "Caller"}, {}, "Caller", "CALLER", "Caller"},
      {"upper case finds the first in name order",
       {"caller", "Caller"},
       {},
       "CALLER",
       "CALLER",
       "Caller"},
      {"a directory in other letter case hides nothing",
       {"caller"},
       {"Caller"},
       "caller",
       "CALLER",
       "caller"},
      {"a code page byte above 127", {"d\x84t.log"}, {}, "d\x84t.log", "D\x8ET.LOG", "d\x84t.log"},
      {"a UTF-8 directory",
       {"m\xC3\xA1laga/caller"},
       {},
       "m\xC3\xA1laga/caller",
       "M\xC3ILAGA/CALLER",
       "m\xC3\xA1laga/caller"},
      {"a UTF-8 directory, the file in other case",
       {"m\xC3\xA1laga/caller"},
       {},
       "m\xC3\xA1laga/CALLER",
       "M\xC3ILAGA/CALLER",
       "m\xC3\xA1laga/caller"},
  };
  const std::string log = NumberedLog(5);
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const std::string& directory : c.directories) {
      std::filesystem::create_directories(dir / directory);
    }
    for (const std::string& file : c.files) {
      std::filesystem::create_directories((dir / file).parent_path());
      dir.Write(file, log);
    }
    const ProcessResult result = RunZavo(dir.path(), {c.typed, "/APPEND", "/NOINFO", "x"});
    EXPECT_EQ(result.output, Heading(c.shown) + kAppended + ExitLine(0));
    EXPECT_EQ(result.exit_code, 0);
    for (const std::string& file : c.files) {
      EXPECT_EQ(dir.Read(file), file == c.appended_to ? log + Record("      ZAVO: x") : log)
          << file;
    }
  }
}

// The split files lie in the log's directory as typed and keep their formed names.
TEST(FileNamesEndToEnd, SplitFilesLieBesideTheLogFoundAsTyped) {
  ScratchDir dir;
  const std::string log = NumberedLog(10, {8});
  const std::string directory = "m\xC3\xA1laga";
  dir.Write(directory + "/caller", log);
  const ProcessResult result = RunZavo(dir.path(), {directory + "/caller", "/SPLIT"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read(directory + "/CALLER.1"), log.substr(0, 7 * 64));
  EXPECT_EQ(dir.Read(directory + "/CALLER.2"), log.substr(7 * 64));
}

// /FIX and /PURGE rewrite the file that was typed, not its namesake in other letter case.
TEST(FileNamesEndToEnd, RewritesReplaceTheFileAsTyped) {
  const std::string short_lines = NumberedLog(5) + "SHORT\r\n";
  for (const char* operation : {"/FIX", "/PURGE"}) {
    SCOPED_TRACE(operation);
    ScratchDir dir;
    dir.Write("caller", short_lines);
    dir.Write("Caller", short_lines);
    const ProcessResult result = RunZavo(dir.path(), {"caller", operation, "0"});
    EXPECT_NE(dir.Read("caller"), short_lines) << result.output;
    EXPECT_EQ(dir.Read("Caller"), short_lines);
  }
}

// The names a run gives its own files are looked up as spelt: on a case-sensitive directory a
// file in other letter case is no run's, and stays as it was (neither reused nor removed), while
// the run makes and removes its own beside it.
TEST(FileNamesEndToEnd, TheRunsOwnNamesInOtherCaseAreOtherFiles) {
  const std::string short_lines = NumberedLog(5) + "SHORT\r\n";
  const std::vector<std::vector<std::string>> runs = {
      {"CALLER", "/FIX"}, {"CALLER", "/PURGE", "30"}, {"CALLER", "/SPLIT"}};
  const std::vector<std::string> others = {"movelog.tmp",     "zavo0000.sp1",   "zavo0000.sp2",
                                           "zavoarc.caller",  "zavolib.caller", "zavolog.tmp",
                                           "zavorec.0.caller"};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[1]);
    ScratchDir dir;
    const std::string log = arguments[1] == "/FIX"     ? short_lines
                            : arguments[1] == "/PURGE" ? DatedLog()
                                                       : NumberedLog(10, {8});
    dir.Write("caller", log);
    for (const std::string& name : others) dir.Write(name, "A USER'S FILE\r\n");
    const ProcessResult result = RunZavo(dir.path(), arguments);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    for (const std::string& name : others) {
      EXPECT_EQ(dir.Read(name), "A USER'S FILE\r\n") << name;
    }
    std::vector<std::string> expected = others;
    if (arguments[1] == "/SPLIT") expected.insert(expected.begin(), {"CALLER.1", "CALLER.2"});
    expected.insert(std::upper_bound(expected.begin(), expected.end(), "caller"), "caller");
    EXPECT_EQ(NamesIn(dir.path()), expected);
    if (arguments[1] != "/SPLIT") {
      EXPECT_NE(dir.Read("caller"), log);
    }
  }
}

}  // namespace
}  // namespace zavo::testing
