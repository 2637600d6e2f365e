// The fault sweep and the crash sweep: every operation, run once to count its I/O calls (N), then
// once per call with that call failing (alone, and together with every later call) on real
// files, and once per call with the process ending there, with and without a power loss, on the
// fake file system. After each faulty run and after a following clean run of the same command,
// the caller log holds its old or its new content, nothing moved is missing from both the caller
// log and the library log, and the files that must not change have not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_program.h"
#include "support/case_name.h"
#include "support/fake_file_system.h"
#include "support/fault_injection.h"
#include "support/host_shell.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr std::string_view kLog = "CALLER";
constexpr std::string_view kRewritten = "ZAVOLOG.TMP";
constexpr std::string_view kMoved = "MOVELOG.TMP";
constexpr std::string_view kLastUsageLine =
    "          [move command file] - full path and name of file with move cmd\n";

// One operation on one directory, and what may be found there afterwards.
struct Scenario {
  std::string title;
  Files setup;  // the caller log, the move command file, an existing library log, ...
  std::vector<std::string> arguments;
  // The caller log's contents that a faulty run may leave, each with what a following clean run
  // of the same command makes of it. The first is the old content, the last the new one.
  std::vector<std::pair<std::string, std::string>> log_states;
  // Files a clean run makes besides the log, with their content.
  Files produced;
  // The produced files exist complete or not at all (a library log), and exist complete
  // whenever the log holds its new content. Otherwise a faulty run may leave them partial.
  bool produced_all_or_nothing = false;
  // How the output of a clean run ends.
  std::string expected_tail;
};

const std::string& NewLog(const Scenario& s) { return s.log_states.back().first; }

// ---------------------------------------------------------------------------------------------
// Logs.

std::string Join(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  return Records(std::vector<std::string>(lines.begin() + from, lines.begin() + to));
}

// ---------------------------------------------------------------------------------------------
// Scenarios.

Scenario FixOnGrid() {
  std::vector<std::string> lines;
  for (int n = 1; n <= 20; ++n) lines.push_back("CALLER LINE " + std::to_string(n));
  std::string old = Records(lines);
  old += std::string(63, 'L') + "\r\n" + std::string(61, 'S') + "\r\n";  // still on the grid
  lines.push_back(std::string(63, 'L'));
  lines.push_back(std::string(61, 'S'));
  const std::string fixed = Records(lines);
  return {"/FIX (on-grid log)",
          {{"CALLER", old}},
          {"CALLER", "/FIX"},
          {{old, fixed}, {fixed, fixed}},
          {},
          false,
          " Done.\n" + ExitLine(0)};
}

Scenario FixOffGrid() {
  const std::string old = NumberedLog(20, {7}) + "SHORT LINE\r\n";
  const std::string fixed = NumberedLog(20, {7}) + Record("SHORT LINE");
  return {"/FIX (off-grid log: the automatic repair, then the fix)",
          {{"CALLER", old}},
          {"CALLER", "/FIX"},
          {{old, fixed}, {fixed, fixed}},
          {},
          false,
          " Done.\n" + ExitLine(0)};
}

Scenario FixFewLinesOfLongLog() {
  // More than a buffer of plain records with a short and a long record near the start: the
  // log stays on the grid, the two lines are rewritten, and the plain records after them go
  // out in one write together with them.
  const std::string fixed = NumberedLog(5000);
  std::string old = fixed;
  old.erase(64 * 10 + 61, 1);         // record 11 loses its last blank: 61 characters
  old.insert(64 * 11 - 1 + 62, " ");  // record 12 gains one: 63 characters
  return {"/FIX (a long log with two lines to rewrite)",
          {{"CALLER", old}},
          {"CALLER", "/FIX"},
          {{old, fixed}, {fixed, fixed}},
          {},
          false,
          " Done.\n" + ExitLine(0)};
}

Scenario FixNeedsNothing() {
  // More than a buffer of plain records: the result equals the log, which is left as it is.
  const std::string old = NumberedLog(5000);
  return {"/FIX (a long log that needs nothing)",
          {{"CALLER", old}},
          {"CALLER", "/FIX"},
          {{old, old}},
          {},
          false,
          " Done.\n" + ExitLine(0)};
}

// 60 days from 11-17-91 to 01-15-92; with DAYS OLD 30 the days up to 12-16-91 (30) are old.
constexpr int kDays = 60;
constexpr int kOldDays = 30;

Scenario Purge() {
  // 70 lines a day: more than one buffer of the text channel.
  const std::vector<std::string> lines = DatedLines(kDays, 70);
  const std::size_t cut = kOldDays * 70;
  const std::string old = Records(lines);
  const std::string kept = Join(lines, cut, lines.size());
  return {"/PURGE 30",
          {{"CALLER", old}},
          {"CALLER", "/PURGE", "30"},
          {{old, kept}, {kept, kept}},
          {},
          false,
          " Done.\nLines purged from caller log: " + std::to_string(cut) +
              ". Lines kept: " + std::to_string(lines.size() - cut) + ".\n" + ExitLine(0)};
}

Scenario PurgeNothingOld() {
  // 25 days of 200 lines, more than a buffer, none of them old: the log is left as it is.
  const std::vector<std::string> lines = DatedLines(25, 200);
  const std::string old = Records(lines);
  return {"/PURGE 30 with nothing old",
          {{"CALLER", old}},
          {"CALLER", "/PURGE", "30"},
          {{old, old}},
          {},
          false,
          " Done.\nLines purged from caller log: 0. Lines kept: " + std::to_string(lines.size()) +
              ".\n" + ExitLine(0)};
}

Scenario RepairThenPurge() {
  std::vector<std::string> lines = DatedLines(kDays, 3);
  const std::size_t cut = kOldDays * 3;
  std::string old = Records(lines);
  old.replace(64 * 4, 64, "   Short\r\n");  // one short line puts the log off the grid
  lines[4] = "   Short";
  const std::string repaired = Records(lines);
  const std::string kept = Join(lines, cut, lines.size());
  return {"/PURGE 30 after the automatic repair",
          {{"CALLER", old}},
          {"CALLER", "/PURGE", "30"},
          {{old, kept}, {repaired, kept}, {kept, kept}},
          {},
          false,
          " Done.\nLines purged from caller log: " + std::to_string(cut) +
              ". Lines kept: " + std::to_string(lines.size() - cut) + ".\n" + ExitLine(0)};
}

const std::string kMoveCommandFile =
    std::string(HostCommands().succeed) + "\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n";
const std::string kLibraryName = "LIB111791.LOG";
const std::string kMoveCommand = WithNames(HostCommands().succeed, "ARC0192.PAK", kLibraryName);

Scenario Move() {
  const std::vector<std::string> lines = DatedLines(kDays, 3);
  const std::size_t cut = kOldDays * 3;
  const std::string old = Records(lines);
  const std::string kept = Join(lines, cut, lines.size());
  return {"/MOVE 30",
          {{"CALLER", old}, {"MOVE.CMD", kMoveCommandFile}},
          {"CALLER", "/MOVE", "30", "MOVE.CMD"},
          {{old, kept}, {kept, kept}},
          {{kLibraryName, Join(lines, 0, cut)}},
          true,
          "Lines moved from caller log: " + std::to_string(cut) + " to library log \"" +
              kLibraryName + "\". \nShelling to execute: \"" + kMoveCommand + "\"\n\n" +
              "ZAVO Move Shell successful on: \"" + kMoveCommand + "\"...\n" + ExitLine(0)};
}

Scenario MoveOntoExistingLibraryLog() {
  const std::string old = Records(DatedLines(kDays, 3));
  return {"/MOVE 30 onto an existing library log",
          {{"CALLER", old}, {"MOVE.CMD", kMoveCommandFile}, {kLibraryName, "EARLIER LIBRARY\r\n"}},
          {"CALLER", "/MOVE", "30", "MOVE.CMD"},
          {{old, old}},
          {},
          true,
          "Runtime error 5 at rename MOVELOG.TMP to " + std::string(kLibraryName) + ".\n"};
}

Scenario Append() {
  const std::string old = NumberedLog(10);
  const std::string entry =
      Record("01-15-92 (14:05)  ZAVO: Backup done") + Record(std::string(62, '*'));
  return {"/APPEND",
          {{"CALLER", old}},
          {"CALLER", "/APPEND", "Backup", "done", "/MARKER"},
          {{old, old + entry}, {old + entry, old + entry + entry}},
          {},
          false,
          "Working. Done.\n" + ExitLine(0)};
}

Scenario Split() {
  const std::string old = NumberedLog(40, {10, 25, 30});
  return {"/SPLIT",
          {{"CALLER", old}},
          {"CALLER", "/SPLIT"},
          {{old, old}},
          {{"CALLER.1", old.substr(0, 24 * 64)}, {"CALLER.2", old.substr(24 * 64)}},
          false,
          " Done.\n" + ExitLine(0)};
}

Scenario SplitOverOlderSplitFiles() {
  // Each older split file holds its old content until its new one is complete.
  Scenario s = Split();
  s.title = "/SPLIT over older split files";
  s.setup["CALLER.1"] = "AN OLDER FIRST HALF\r\n";
  s.setup["CALLER.2"] = "AN OLDER SECOND HALF\r\n";
  return s;
}

std::vector<Scenario> AllScenarios() {
  return {FixOnGrid(),       FixOffGrid(), FixFewLinesOfLongLog(),
          FixNeedsNothing(), Purge(),      PurgeNothingOld(),
          RepairThenPurge(), Move(),       MoveOntoExistingLibraryLog(),
          Append(),          Split(),      SplitOverOlderSplitFiles()};
}

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.title; }

std::string TestName(const ::testing::TestParamInfo<Scenario>& info) {
  return CaseName(info.param.title);
}

// ---------------------------------------------------------------------------------------------
// Invariants.

std::string Shorten(const std::string& bytes) {
  std::string shown = bytes.substr(0, 80);
  for (char& c : shown) {
    if (c == '\r' || c == '\n') c = '|';
  }
  return "\"" + shown + (bytes.size() > 80 ? "...\"" : "\"") + " (" + std::to_string(bytes.size()) +
         " bytes)";
}

// What the files are checked after: the faulty run itself, or the clean run that follows it.
struct FileCheck {
  bool after_following = false;  // after the following run
  // For the following run: the caller log the faulty run left, and whether the following run
  // ended through the exit-code line.
  std::optional<std::string> log_after_fault;
  bool finished_run = false;
  // For the following run: the files the faulty run left.
  Files files_after_fault;
};

// A half of /SPLIT written under a name of its own (ZAVOnnnn.SP1, ZAVOnnnn.SP2) before it takes
// its split file's name. A run that ends early may leave it, and no later run removes a file
// it did not make; the following run leaves none of its own.
bool StagedSplitHalf(const std::string& name) {
  static const std::regex kStaged("ZAVO[0-9]{4}\\.SP[12]");
  return std::regex_match(name, kStaged);
}

// Whether every file a clean run produces is there with its full content.
bool ProducedComplete(const Scenario& s, const Files& files) {
  return std::all_of(s.produced.begin(), s.produced.end(), [&files](const auto& produced) {
    const auto found = files.find(produced.first);
    return found != files.end() && found->second == produced.second;
  });
}

// Problems with the files after a run.
std::vector<std::string> CheckFiles(const Scenario& s, const Files& files, const FileCheck& check) {
  std::vector<std::string> problems;
  const auto log = files.find(std::string(kLog));
  if (log == files.end()) {
    problems.push_back("the caller log is gone");
    return problems;
  }
  const bool produced_complete = ProducedComplete(s, files);
  for (const auto& [name, content] : s.produced) {
    const auto found = files.find(name);
    if (found == files.end() || found->second == content) continue;
    if (s.produced_all_or_nothing || check.after_following) {
      problems.push_back(name + " is incomplete: " + Shorten(found->second));
    }
  }
  if (!check.after_following) {
    const bool known = std::any_of(s.log_states.begin(), s.log_states.end(),
                                   [&](const auto& state) { return state.first == log->second; });
    if (!known) problems.push_back("the caller log holds neither old nor new content");
  } else {
    const auto state = std::find_if(s.log_states.begin(), s.log_states.end(), [&](const auto& st) {
      return check.log_after_fault && st.first == *check.log_after_fault;
    });
    const bool as_expected = state != s.log_states.end() && state->second == log->second;
    // A library log left by a run that ended before the log was replaced goes again in the
    // following run: the lines are in one place only.
    if (!as_expected) {
      problems.push_back("after the following run the caller log holds " + Shorten(log->second));
    }
  }
  if (s.produced_all_or_nothing && log->second == NewLog(s) && !produced_complete) {
    problems.push_back("the caller log lost its old lines but the library log is not complete");
  }
  for (const auto& [name, content] : s.setup) {
    if (name == kLog) continue;
    const auto found = files.find(name);
    const auto produced = s.produced.find(name);
    // A file the run replaces holds its old content or its complete new one, never less.
    if (produced != s.produced.end() && found != files.end() && found->second == produced->second) {
      continue;
    }
    if (found == files.end() || found->second != content) problems.push_back(name + " changed");
  }
  for (const auto& [name, content] : files) {
    // The replaced log's second name stays when a run ends before its carry-over did, the
    // record of a placed library log when it ends before the log is replaced, and the record of
    // a library log still to be archived when it ends before its archive command did; a lock
    // file stays when a run ends before it let go of it (the following run takes it over).
    const bool temporary = name == kRewritten || name == kMoved || name.starts_with("ZAVOREC.") ||
                           name.starts_with("ZAVOLIB.") || name.starts_with("ZAVOARC.") ||
                           name == "ZAVOLCK" || name.starts_with("ZAVOLCK.");
    if (temporary && check.after_following && check.finished_run) {
      problems.push_back(name + " left behind");
    }
    if (StagedSplitHalf(name) && check.after_following &&
        check.files_after_fault.count(name) == 0) {
      problems.push_back(name + " left behind by the following run");
    }
    if (!temporary && !StagedSplitHalf(name) && s.setup.count(name) == 0 &&
        s.produced.count(name) == 0) {
      problems.push_back("unexpected file " + name);
    }
  }
  return problems;
}

std::string LastLine(const std::string& output) {
  if (output.empty() || output.back() != '\n') return output.substr(output.rfind('\n') + 1);
  const std::size_t start = output.rfind('\n', output.size() - 2);
  return output.substr(start == std::string::npos ? 0 : start + 1);
}

// The output ends as a run may end: with the exit-code line, with the fatal line, or with one of
// the engine's direct ends; the exit code agrees with it.
// A faulty run that ends with exit code 0 printed what the clean run printed (`clean_output`;
// empty for a following run, whose output depends on what the faulty run left).
std::vector<std::string> CheckOutput(const std::string& output, int exit_code,
                                     const std::string& clean_output) {
  static const std::regex kExitLine("Program Exit Code/Returned Errorlevel: (\\d+)\n");
  static const std::regex kFatalLine("Runtime error (\\d+) at [^\n]+\\.\n");
  static const std::regex kDirectEnd(
      "[^\n]*(Seek error \\(p[123]\\), problem accessing caller log\\. ?|Bad date error, caller "
      "log dates not in proper format\\.)\n");
  std::vector<std::string> problems;
  // A note that says why may follow the fatal line or a direct end.
  std::string last = LastLine(output);
  if (last.starts_with("Note: ") && last.size() < output.size()) {
    last = LastLine(output.substr(0, output.size() - last.size()));
  }
  std::smatch match;
  int shown = -1;
  if (std::regex_match(last, match, kExitLine) || std::regex_match(last, match, kFatalLine)) {
    shown = std::stoi(match[1]);
  } else if (std::regex_match(last, kDirectEnd)) {
    shown = 1;
  } else if (last == kLastUsageLine && (exit_code == 0 || exit_code == 1)) {
    // An automatic repair that could not replace the log leaves it out of step, so /FIX is
    // passed over and no other switch matches.
    shown = exit_code;
  } else {
    problems.push_back("the output ends with " + Shorten(last));
  }
  if (shown >= 0 && shown != exit_code) {
    problems.push_back("exit code " + std::to_string(exit_code) + " but the output says " +
                       std::to_string(shown));
  }
  if (exit_code == 0 && !clean_output.empty() && output != clean_output) {
    problems.push_back("exit code 0, other output");
  }
  return problems;
}

bool EndedThroughFinishRun(const std::string& output) {
  return LastLine(output).starts_with("Program Exit Code/Returned Errorlevel: ");
}

// ---------------------------------------------------------------------------------------------
// Running.

// The program in `directory` as current directory, restored also when a crash unwinds.
int RunIn(const fs::path& directory, dos::Platform& platform, const Scenario& s) {
  const CurrentDirectory here(directory);
  return driver::RunProgram(platform, s.arguments);
}

// What a run printed, its exit code and the files it left.
struct Outcome {
  std::string output;
  int exit_code = -1;
  Files files;
};

void Append(std::vector<std::string>& problems, std::vector<std::string> more,
            std::string_view prefix = "") {
  for (std::string& p : more) problems.push_back(std::string(prefix) + std::move(p));
}

// What the fault and the crash sweep check alike after a faulty run that left `after_fault`: those
// files, then the output and the files of the clean run of the same command that follows.
std::vector<std::string> CheckFaultyAndFollowingRun(const Scenario& s, const Files& after_fault,
                                                    const std::function<Outcome()>& following_run) {
  std::vector<std::string> problems = CheckFiles(s, after_fault, FileCheck{});
  FileCheck following;
  following.after_following = true;
  if (const auto log = after_fault.find(std::string(kLog)); log != after_fault.end()) {
    following.log_after_fault = log->second;
  }
  following.files_after_fault = after_fault;
  const Outcome next = following_run();
  Append(problems, CheckOutput(next.output, next.exit_code, ""), "following run: ");
  following.finished_run = EndedThroughFinishRun(next.output);
  Append(problems, CheckFiles(s, next.files, following), "following run: ");
  return problems;
}

// A host platform with the fixed clock and environment of every sweep.
struct SweepPlatform : TestPlatform {
  SweepPlatform() {
    fixed_now = At(1992, 1, 15, 14, 5);
    environment = ShellEnvironment();
  }
};

// One faulty run on real files, then the following clean run; the problems found.
std::vector<std::string> FaultCase(const Scenario& s, FaultMode mode, std::int64_t k,
                                   const std::string& clean_output) {
  ScratchDir dir;
  for (const auto& [name, content] : s.setup) dir.Write(name, content);
  SweepPlatform host;
  FaultInjectingPlatform faulty(host, mode, k);
  const int exit_code = RunIn(dir.path(), faulty, s);
  std::vector<std::string> problems = CheckOutput(host.output, exit_code, clean_output);
  Append(problems, CheckFaultyAndFollowingRun(s, FilesIn(dir.path()), [&] {
           SweepPlatform clean;
           const int following_exit = RunIn(dir.path(), clean, s);
           return Outcome{clean.output, following_exit, FilesIn(dir.path())};
         }));
  if (!problems.empty() && faulty.injected()) {
    const InjectedFault& f = faulty.first_fault();
    problems.insert(problems.begin(), "fault: " + std::string(PlatformCallName(f.call)) + " (" +
                                          std::strerror(f.host_error) + "); output ends " +
                                          Shorten(LastLine(host.output)));
  }
  return problems;
}

void Report(const std::string& sweep, const Scenario& s, std::int64_t n, std::int64_t runs,
            int failures) {
  ::testing::Test::RecordProperty("io_calls", static_cast<int>(n));
  ::testing::Test::RecordProperty("runs", static_cast<int>(runs));
  ::testing::Test::RecordProperty("failures", failures);
  std::cout << sweep << " " << s.title << ": " << n << " calls, " << runs << " runs, " << failures
            << " failures\n";
}

class SweepFaultTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(SweepFaultTest, NoFailingCallLosesTheLog) {
  const Scenario& s = GetParam();
  // The clean run: its output is the reference, and it counts N.
  ScratchDir dir;
  for (const auto& [name, content] : s.setup) dir.Write(name, content);
  SweepPlatform host;
  FaultInjectingPlatform counting(host, FaultMode::kNone, 0);
  RunIn(dir.path(), counting, s);
  const std::string clean_output = host.output;
  const std::int64_t n = counting.calls();
  ASSERT_TRUE(clean_output.ends_with(s.expected_tail)) << clean_output;
  ASSERT_EQ(FilesIn(dir.path()).at(std::string(kLog)), NewLog(s));

  int failures = 0;
  for (FaultMode mode : {FaultMode::kOnlyCallK, FaultMode::kFromCallK}) {
    for (std::int64_t k = 1; k <= n; ++k) {
      const std::vector<std::string> problems = FaultCase(s, mode, k, clean_output);
      if (problems.empty()) continue;
      ++failures;
      std::string text;
      for (const std::string& p : problems) text += "\n  " + p;
      ADD_FAILURE() << s.title << ", " << FaultModeName(mode) << ", k = " << k << " of " << n << ":"
                    << text;
    }
  }
  Report("sweep", s, n, 2 * n, failures);
}

INSTANTIATE_TEST_SUITE_P(Operations, SweepFaultTest, ::testing::ValuesIn(AllScenarios()), TestName);

// ---------------------------------------------------------------------------------------------
// The crash sweep, on the fake file system.

enum class CrashKind { kProcessKilled, kPowerLoss };

FakeFileSystem Prepared(const Scenario& s) {
  FakeFileSystem fake;
  for (const auto& [name, content] : s.setup) fake.Put(name, content);
  return fake;
}

int RunFake(dos::Platform& platform, const Scenario& s) {
  return driver::RunProgram(platform, s.arguments);
}

std::vector<std::string> CrashCase(const Scenario& s, CrashKind kind, std::int64_t k) {
  FakeFileSystem fake = Prepared(s);
  FaultInjectingPlatform crashing(fake, FaultMode::kCrashAtK, k);
  bool crashed = false;
  try {
    RunFake(crashing, s);
  } catch (const SimulatedCrash&) {
    crashed = true;
  }
  std::vector<std::string> problems;
  if (!crashed && !crashing.crashed()) {
    problems.push_back("no crash at call " + std::to_string(k));
  }
  if (kind == CrashKind::kPowerLoss) {
    fake.Crash();
  } else {
    fake.DropHandles();
  }
  Append(problems, CheckFaultyAndFollowingRun(s, FilesIn(fake), [&] {
           fake.output.clear();
           const int following_exit = RunFake(fake, s);
           return Outcome{fake.output, following_exit, FilesIn(fake)};
         }));
  if (!problems.empty() && crashed) {
    problems.insert(
        problems.begin(),
        "crash instead of " + std::string(PlatformCallName(crashing.first_fault().call)));
  }
  return problems;
}

class SweepCrashTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(SweepCrashTest, NoCrashLosesTheLog) {
  const Scenario& s = GetParam();
  FakeFileSystem fake = Prepared(s);
  FaultInjectingPlatform counting(fake, FaultMode::kNone, 0);
  RunFake(counting, s);
  const std::string clean_output = fake.output;
  const std::int64_t n = counting.calls();
  ASSERT_TRUE(clean_output.ends_with(s.expected_tail)) << clean_output;
  ASSERT_EQ(fake.Content(kLog), NewLog(s));

  int failures = 0;
  for (CrashKind kind : {CrashKind::kProcessKilled, CrashKind::kPowerLoss}) {
    for (std::int64_t k = 1; k <= n; ++k) {
      const std::vector<std::string> problems = CrashCase(s, kind, k);
      if (problems.empty()) continue;
      ++failures;
      std::string text;
      for (const std::string& p : problems) text += "\n  " + p;
      ADD_FAILURE() << s.title << ", "
                    << (kind == CrashKind::kPowerLoss ? "power loss" : "process killed")
                    << " at call " << k << " of " << n << ":" << text;
    }
  }
  Report("crash sweep", s, n, 2 * n, failures);
}

INSTANTIATE_TEST_SUITE_P(Operations, SweepCrashTest, ::testing::ValuesIn(AllScenarios()), TestName);

}  // namespace
}  // namespace zavo::testing
