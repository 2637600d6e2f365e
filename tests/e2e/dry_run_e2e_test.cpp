// The dry run end to end: for each operation, the dry run's report against what the real run
// does to a copy of the same directory (same lines, same counts, same names), and the dry run's
// directory left as it was: every file's bytes and modification time, and the directory's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

struct FileState {
  std::string bytes;
  fs::file_time_type modified;
  bool operator==(const FileState&) const = default;
};

struct DirectoryState {
  std::map<std::string, FileState> files;
  fs::file_time_type modified;
  bool operator==(const DirectoryState&) const = default;
};

DirectoryState StateOf(const ScratchDir& dir) {
  DirectoryState state;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    state.files[name] = FileState{ReadFile(entry.path()), fs::last_write_time(entry.path())};
  }
  state.modified = fs::last_write_time(dir.path());
  return state;
}

std::string Sample(const std::string& name) {
  return ReadFile(fs::path(ZAVO_SOURCE_DIR) / "examples" / name);
}

// The 64-byte records of a log, each without its CR LF.
std::vector<std::string> RecordsOf(const std::string& bytes) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) {
    records.push_back(bytes.substr(at, 62));
  }
  return records;
}

std::string Join(const std::vector<std::string>& records, std::size_t from, std::size_t to) {
  std::string bytes;
  for (std::size_t i = from; i < to; ++i) bytes += records[i] + "\r\n";
  return bytes;
}

// The dry run's output without its notes.
std::string WithoutNotes(const std::string& output) {
  return std::regex_replace(output, std::regex("Dry run: [^\n]*\n"), "");
}

// The real run's output without what the archiver printed and the outcome of its run: a dry
// run does not start it. When the interpreter cannot start, the output stays whole.
std::string WithoutArchiverPart(const std::string& output) {
  return std::regex_replace(
      output, std::regex("(Shelling to execute: [^\n]*\n)[^]*ZAVO Move Shell [^\n]*\n"), "$1");
}

// The groups of the first match of `pattern` in `text`; the test fails when the note is not
// there.
std::vector<std::string> NoteFields(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) {
    ADD_FAILURE() << "no note matching " << pattern << " in:\n" << text;
    return std::vector<std::string>(4);
  }
  return std::vector<std::string>(match.begin() + 1, match.end());
}

using Prepare = std::function<void(const ScratchDir&)>;

struct Runs {
  ProcessResult dry;
  ProcessResult real;
};

// Prepares two directories alike, runs `arguments` with /DRY in one and as given in the other,
// and checks that the dry run changed nothing, ended as the real run did and printed the real
// run's lines.
Runs DryAndReal(const ScratchDir& real_dir, const std::vector<std::string>& arguments,
                const Prepare& prepare, const std::vector<std::string>* environment = nullptr) {
  ScratchDir dry_dir;
  prepare(dry_dir);
  prepare(real_dir);
  const DirectoryState before = StateOf(dry_dir);
  std::vector<std::string> dry_arguments = arguments;
  dry_arguments.insert(dry_arguments.begin() + 1, "/DRY");
  Runs runs{RunZavo(dry_dir.path(), dry_arguments, environment),
            RunZavo(real_dir.path(), arguments, environment)};
  const std::string shown = arguments[0] + " " + arguments[1];
  EXPECT_TRUE(StateOf(dry_dir) == before) << shown << ": the dry run changed the directory";
  EXPECT_EQ(runs.dry.exit_code, runs.real.exit_code) << shown;
  EXPECT_EQ(WithoutNotes(runs.dry.output), WithoutArchiverPart(runs.real.output)) << shown;
  return runs;
}

void SampleLog(const ScratchDir& dir) {
  dir.Write("CALLER", Sample("CALLER"));
  dir.Write("MOVE.CMD", Sample("move-tar.cmd"));
}

// The sample directory with `log` as the caller log, read-only when asked.
Prepare WithLog(const std::string& log, bool read_only) {
  return [log, read_only](const ScratchDir& dir) {
    SampleLog(dir);
    dir.Write("CALLER", log);
    if (read_only) MakeReadOnly(dir / "CALLER");
  };
}

// The sample directory with `bytes` as the move command file.
Prepare WithCommandFile(const std::string& bytes) {
  return [bytes](const ScratchDir& dir) {
    SampleLog(dir);
    dir.Write("MOVE.CMD", bytes);
  };
}

// A command file whose archiver's program is nowhere on PATH: the shell starts, and fails.
const char kMissingArchiver[] =
    "no-such-archiver-program -rf $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n";

TEST(DryRunEndToEnd, PurgeAndMoveForeseeTheCutAndTheNames) {
  const std::vector<std::string> original = RecordsOf(Sample("CALLER"));
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"CALLER", "/PURGE", "30"},
        std::vector<std::string>{"CALLER", "/PURGE", "0"},
        std::vector<std::string>{"CALLER", "/MOVE", "30", "MOVE.CMD"},
        std::vector<std::string>{"CALLER", "/move", "7", "MOVE.CMD"}}) {
    ScratchDir real;
    const Runs runs = DryAndReal(real, arguments, SampleLog);
    const std::vector<std::string> kept = RecordsOf(real.Read("CALLER"));
    if (kept.empty()) {
      NoteFields(runs.dry.output, "Dry run: no line is kept");
      continue;
    }
    const std::vector<std::string> cut =
        NoteFields(runs.dry.output, "the first kept line is line ([0-9]+), dated ([^:]+):");
    const std::size_t first_kept = std::stoul(cut[0]) - 1;
    EXPECT_EQ(real.Read("CALLER"), Join(original, first_kept, original.size())) << arguments[2];
    EXPECT_EQ(cut[1], original[first_kept].substr(0, 8));
    if (arguments[1] == "/PURGE") continue;
    const std::vector<std::string> names =
        NoteFields(runs.dry.output, "library log \"([^\"]+)\", archive \"([^\"]+)\"");
    // The shipped command file adds the library log to the archive, then removes it.
    EXPECT_FALSE(real.Exists(names[0])) << names[0];
    const std::string extract =
        "cd '" + real.path().string() + "' && tar -xOf " + names[1] + " " + names[0] + " >moved";
    ASSERT_EQ(std::system(extract.c_str()), 0) << extract;
    EXPECT_EQ(real.Read("moved"), Join(original, 0, first_kept));
    EXPECT_NE(runs.dry.output.find("Dry run: the command is not run"), std::string::npos);
  }
}

TEST(DryRunEndToEnd, SplitForeseesTheSplitPoint) {
  const std::vector<std::string> original = RecordsOf(Sample("CALLER"));
  const Prepare separator_free = [](const ScratchDir& dir) { dir.Write("CALLER", NumberedLog(9)); };
  for (const Prepare& prepare : {Prepare(SampleLog), separator_free}) {
    ScratchDir real;
    const Runs runs = DryAndReal(real, {"CALLER", "/SPLIT"}, prepare);
    const std::vector<std::string> log = RecordsOf(real.Read("CALLER"));
    if (log.size() == 9) {
      NoteFields(runs.dry.output,
                 "no separator line after the middle: \"CALLER.1\" would hold "
                 "all 9 lines, \"CALLER.2\" none");
      EXPECT_EQ(real.Read("CALLER.2"), "");
      continue;
    }
    const std::vector<std::string> split =
        NoteFields(runs.dry.output,
                   "\"CALLER.1\" would hold lines 1 to ([0-9]+), \"CALLER.2\" lines "
                   "([0-9]+) to ([0-9]+),");
    const std::size_t first_size = std::stoul(split[0]);
    EXPECT_EQ(real.Read("CALLER.1"), Join(original, 0, first_size));
    EXPECT_EQ(real.Read("CALLER.2"), Join(original, first_size, original.size()));
    EXPECT_EQ(std::stoul(split[1]), first_size + 1);
    EXPECT_EQ(std::stoul(split[2]), original.size());
  }
}

TEST(DryRunEndToEnd, FixSaysWhetherItWouldChangeTheLog) {
  // Two short lines (one ended by a bare LF) and one long line: three lines filled or cut. The
  // log is off the grid, so the real run repairs it first and then fixes it again.
  const std::string uneven = Record("LINE 1") + "SHORT\r\n" + Record("LINE 3") + "ALSO SHORT\n" +
                             std::string(70, 'L') + "\r\n" +
                             Records({"LINE 6", "LINE 7", "LINE 8"});
  const Prepare uneven_log = [&](const ScratchDir& dir) { dir.Write("CALLER", uneven); };
  ScratchDir real;
  const Runs runs = DryAndReal(real, {"CALLER", "/FIX"}, uneven_log);
  const std::vector<std::string> change =
      NoteFields(runs.dry.output,
                 "/FIX would fill or cut ([0-9]+) of ([0-9]+) lines to 62 characters; the "
                 "log would go from ([0-9]+) to ([0-9]+) bytes");
  EXPECT_EQ(change[0], "3");
  EXPECT_EQ(change[1], "8");
  EXPECT_EQ(change[2], std::to_string(uneven.size()));
  EXPECT_EQ(change[3], std::to_string(real.Read("CALLER").size()));

  ScratchDir real_clean;
  const Runs clean = DryAndReal(real_clean, {"CALLER", "/FIX"}, SampleLog);
  NoteFields(clean.dry.output,
             "/FIX would change nothing: all 2641 lines are already 62 "
             "characters and CR LF");
  EXPECT_EQ(real_clean.Read("CALLER"), Sample("CALLER"));
}

// Lines of 62 characters whose ends the real run rewrites: the note says so from the bytes, also
// where the size stays as it was.
TEST(DryRunEndToEnd, FixSeesLineEndsAndEndMarksItWouldRewrite) {
  const std::string line = std::string(62, 'A');
  const std::string five = NumberedLog(5);
  struct Case {
    const char* what;
    std::string log;
    std::size_t lines;
  };
  const Case cases[] = {
      {"a bare LF, then an end-of-file mark", five + line + "\n\x1A", 6},
      {"a bare CR, then an end-of-file mark", five + line + "\r\x1A", 6},
      {"64 end-of-file marks", NumberedLog(6) + std::string(64, '\x1A'), 6},
      {"every line ended by a bare LF",
       [&] {
         std::string bytes;
         for (int n = 0; n < 64; ++n) bytes += line + "\n";
         return bytes;
       }(),
       64},
  };
  for (const Case& c : cases) {
    ScratchDir real;
    const Runs runs = DryAndReal(real, {"CALLER", "/FIX"},
                                 [&](const ScratchDir& dir) { dir.Write("CALLER", c.log); });
    ASSERT_EQ(c.log.size() % 64, 0u) << c.what;
    EXPECT_NE(real.Read("CALLER"), c.log) << c.what;
    const std::vector<std::string> sizes = NoteFields(
        runs.dry.output, "/FIX would rewrite the line ends: all " + std::to_string(c.lines) +
                             " lines are already 62 characters, but not every one ends in CR LF, "
                             "or an end-of-file mark follows them; the log would go from ([0-9]+) "
                             "to ([0-9]+) bytes\\.");
    EXPECT_EQ(sizes[0], std::to_string(c.log.size())) << c.what;
    EXPECT_EQ(sizes[1], std::to_string(real.Read("CALLER").size())) << c.what;
  }
}

TEST(DryRunEndToEnd, AppendShowsTheLineItWouldAdd) {
  ScratchDir real;
  const Runs runs = DryAndReal(real, {"CALLER", "/APPEND", "/NOINFO", "Disk check"}, SampleLog);
  const std::vector<std::string> line =
      NoteFields(runs.dry.output, "/APPEND would add the line \"([^\"]*)\"\\.");
  EXPECT_EQ(line[0], RecordsOf(real.Read("CALLER")).back());
}

// The dry run repairs a log off the grid in memory and goes on with the repaired image, as the
// real run goes on with the repaired log: the same lines, the same end.
TEST(DryRunEndToEnd, OffGridLogIsRepairedInMemoryAndTheRunGoesOnWithIt) {
  const std::string sample = Sample("CALLER");
  struct Log {
    const char* what;
    Prepare prepare;
    bool repaired;
  };
  const Log logs[] = {
      {"the sample off the grid", WithLog(Sample("CALLER.OFFGRID"), false), true},
      {"an unterminated last line", WithLog(sample + "Nightly event ran", false), true},
      {"a last line without a dash", WithLog(sample + "abc", false), true},
      {"a read-only log off the grid", WithLog(sample + "Nightly event ran", true), false},
  };
  const std::vector<std::vector<std::string>> operations = {
      {"CALLER", "/PURGE", "30"}, {"CALLER", "/MOVE", "30", "MOVE.CMD"}, {"CALLER", "/SPLIT"},
      {"CALLER", "/FIX"},         {"CALLER", "/APPEND", "Disk check"},
  };
  for (const Log& log : logs) {
    for (const std::vector<std::string>& arguments : operations) {
      SCOPED_TRACE(std::string(log.what) + ", " + arguments[1]);
      ScratchDir real;
      const Runs runs = DryAndReal(real, arguments, log.prepare);
      EXPECT_EQ(runs.dry.output.find("Dry run: the repaired log is kept in memory only") !=
                    std::string::npos,
                log.repaired);
      if (log.repaired) {
        EXPECT_EQ(runs.real.exit_code, 0) << runs.real.output;
      }
    }
  }
}

// Failures the real run meets are foreseen with the same lines and the same exit code.
TEST(DryRunEndToEnd, FailuresAreForeseen) {
  const auto read_only = [](const ScratchDir& dir) {
    SampleLog(dir);
    fs::permissions(dir / "CALLER",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  };
  const auto library_log_taken = [](const ScratchDir& dir) {
    SampleLog(dir);
    dir.Write("N1100394.LOG", "an earlier night's library log\r\n");
  };
  const auto bad_last_date = [](const ScratchDir& dir) {
    dir.Write("CALLER", Sample("CALLER") + Record("13-45-92 (10:00) (1) NOT A DATE"));
  };
  // The first dated line, whose date names the library log, has none that is valid.
  const auto bad_first_date = [](const ScratchDir& dir) {
    SampleLog(dir);
    std::string log = Sample("CALLER");
    log.replace(64, 2, "13");
    dir.Write("CALLER", log);
  };
  const auto leftovers = [](const ScratchDir& dir) {
    SampleLog(dir);
    dir.Write("ZAVOLOG.TMP", "left over");
    dir.Write("CALLER.1", "an old half");
  };
  const std::vector<std::string> missing_shell = {"COMSPEC=/nonexistent/sh", "PATH=/usr/bin:/bin",
                                                  "TZ=UTC"};
  // An interpreter that is there but may not be run.
  const std::vector<std::string> unrunnable_shell = {"COMSPEC=not-runnable.sh",
                                                     "PATH=/usr/bin:/bin", "TZ=UTC"};
  const auto with_unrunnable_shell = [](const ScratchDir& dir) {
    SampleLog(dir);
    dir.Write("not-runnable.sh", "#!/bin/sh\n");
    fs::permissions(dir / "not-runnable.sh", fs::perms::owner_read | fs::perms::owner_write);
  };
  // Interpreters that may be run but that the system does not start.
  const std::vector<std::string> missing_interpreter = {"COMSPEC=missing-interpreter.sh",
                                                        "PATH=/usr/bin:/bin", "TZ=UTC"};
  const std::vector<std::string> unknown_format = {"COMSPEC=unknown-format", "PATH=/usr/bin:/bin",
                                                   "TZ=UTC"};
  const auto with_unstartable_shells = [](const ScratchDir& dir) {
    SampleLog(dir);
    dir.Write("missing-interpreter.sh", "#!/nonexistent/interp\n");
    dir.Write("unknown-format", "just some text\n");
    for (const char* name : {"missing-interpreter.sh", "unknown-format"}) {
      fs::permissions(dir / name, fs::perms::owner_all);
    }
  };
  const Prepare missing_archiver = WithCommandFile(kMissingArchiver);
  // The library log's picture names a directory that is not there.
  const Prepare missing_library_directory =
      WithCommandFile("tar -rf $ #\r\nARCmmyy.TAR\r\nNODIR/LIBmmddyy.LOG\r\n");
  struct Case {
    std::vector<std::string> arguments;
    Prepare prepare;
    int exit_code;
    const std::vector<std::string>* environment = nullptr;
  };
  const std::vector<Case> cases = {
      {{"CALLER", "/PURGE", "30"}, read_only, 5},
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, read_only, 5},
      {{"CALLER", "/FIX"}, read_only, 1},
      {{"CALLER", "/APPEND", "Note"}, read_only, 1},
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, library_log_taken, 5},
      {{"CALLER", "/MOVE", "30", "NONE.CMD"}, SampleLog, 1},
      {{"CALLER", "/PURGE", "abc"}, SampleLog, 1},
      {{"CALLER", "/PURGE", "30"}, bad_last_date, 1},
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, bad_first_date, 1},
      {{"CALLER", "/PURGE", "30"}, leftovers, 0},
      {{"CALLER", "/SPLIT"}, leftovers, 0},
      // "Shell Error Number: 2": the interpreter cannot be started.
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, SampleLog, 1, &missing_shell},
      // "Shell Error Number: 5": the interpreter is a file that may not be run.
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, with_unrunnable_shell, 1, &unrunnable_shell},
      // "Shell Error Number: 2": the interpreter's "#!" line names a program that is not there.
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, with_unstartable_shells, 1, &missing_interpreter},
      // "Shell Error Number: 5": a file of no format the system starts.
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, with_unstartable_shells, 1, &unknown_format},
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, missing_archiver, 1},
      // "Runtime error 2 at rename MOVELOG.TMP to NODIR/LIB100394.LOG."
      {{"CALLER", "/MOVE", "30", "MOVE.CMD"}, missing_library_directory, 2},
  };
  for (const Case& c : cases) {
    ScratchDir real;
    const Runs runs = DryAndReal(real, c.arguments, c.prepare, c.environment);
    EXPECT_EQ(runs.real.exit_code, c.exit_code) << c.arguments[1] << "\n" << runs.real.output;
  }
}

// What a dry run says at its two ends, whichever way it ends: the opening note right after the
// heading, once the run has come so far; the closing note right before the exit-code line, on
// every end that prints one, and on no other (the usage text, the engine's direct end, the fatal
// line).
TEST(DryRunEndToEnd, EachEndOfTheRunSaysWhatTheDryRunLeaves) {
  const std::string opening =
      "Dry run: nothing on disk changes and no command runs; the other lines are those a real run "
      "would print.\n";
  const std::string closing =
      "Dry run: nothing on disk was changed; a real run would end with the exit code below.\n";
  const Prepare read_only = WithLog(Sample("CALLER"), true);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    Prepare prepare;
    bool opens;
    bool closes;
    int exit_code;
  };
  const Case cases[] = {
      {"a purge", {"CALLER", "/PURGE", "30"}, SampleLog, true, true, 0},
      {"a move whose archiver would fail",
       {"CALLER", "/MOVE", "30", "MOVE.CMD"},
       WithCommandFile(kMissingArchiver),
       true,
       true,
       1},
      {"the warnings of a fix", {"CALLER", "/FIX"}, read_only, true, true, 1},
      {"a missing log, before the heading", {"NOLOG", "/PURGE", "30"}, SampleLog, false, true, 1},
      {"the fatal line", {"CALLER", "/PURGE", "30"}, read_only, true, false, 5},
      {"the engine's direct end",
       {"CALLER", "/PURGE", "30"},
       WithLog(NumberedLog(200), false),
       true,
       false,
       1},
      {"the usage text", {"CALLER", "/NONE"}, SampleLog, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir real;
    const std::string out = DryAndReal(real, c.arguments, c.prepare).dry.output;
    EXPECT_EQ(out.starts_with(Heading(c.arguments[0]) + opening), c.opens) << out;
    EXPECT_EQ(out.ends_with(closing + ExitLine(c.exit_code)), c.closes) << out;
    EXPECT_EQ(out.find(opening) != std::string::npos, c.opens) << out;
    EXPECT_EQ(out.find(closing) != std::string::npos, c.closes) << out;
  }
}

// A current directory the user may not write in: the real run cannot create its temporary
// file, and the dry run, run by the same user, says so as well.
TEST(DryRunEndToEnd, CurrentDirectoryThatTheUserMayNotWriteIsForeseen) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run zavo as a user without write access";
  }
  const auto run_as_nobody = [](const ScratchDir& dir, const std::string& arguments) {
    const fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
    const std::string command =
        "cd '" + dir.path().string() +
        "' && /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" + ZAVO_BINARY + "' " +
        arguments + " > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ProcessResult result;
    result.output = ReadFile(out);
    fs::remove(out);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  };
  for (const char* operation : {"/PURGE 30", "/FIX", "/SPLIT"}) {
    ScratchDir dir;
    SampleLog(dir);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const DirectoryState before = StateOf(dir);
    const ProcessResult dry = run_as_nobody(dir, std::string("CALLER /DRY ") + operation);
    EXPECT_TRUE(StateOf(dir) == before) << operation;
    const ProcessResult real = run_as_nobody(dir, std::string("CALLER ") + operation);
    EXPECT_EQ(dry.exit_code, real.exit_code) << operation;
    EXPECT_EQ(real.exit_code, 1) << real.output;
    EXPECT_EQ(WithoutNotes(dry.output), real.output) << operation;
    EXPECT_EQ(dir.Read("CALLER"), Sample("CALLER")) << operation;
  }
}

// The dry run takes a place on the command line that did nothing before: /DRY alone, or /DRY
// inside parameter 2, means what it meant.
TEST(DryRunEndToEnd, ExistingCommandLinesKeepTheirMeaning) {
  const std::string no_valid_options = "No valid options specified on command line.\n";
  struct Case {
    std::vector<std::string> arguments;
    bool log_changes;
    bool usage;
  };
  const std::vector<Case> cases = {
      {{"CALLER", "/DRY"}, false, true},
      {{"CALLER", "/DRYRUN", "/PURGE", "30"}, false, true},
      {{"CALLER", "/PURGE/DRY", "30"}, true, false},
      {{"CALLER", "/PURGE", "30", "/DRY"}, true, false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    SampleLog(dir);
    const ProcessResult result = RunZavo(dir.path(), c.arguments);
    // The usage text because no operation was recognised ends with 1.
    EXPECT_EQ(result.exit_code, c.usage ? 1 : 0) << c.arguments[1];
    EXPECT_EQ(result.output.find("Dry run"), std::string::npos) << c.arguments[1];
    EXPECT_EQ(result.output.find(no_valid_options) != std::string::npos, c.usage) << c.arguments[1];
    EXPECT_EQ(dir.Read("CALLER") != Sample("CALLER"), c.log_changes) << c.arguments[1];
  }
}

}  // namespace
}  // namespace zavo::testing
