// ZAVO_PROGRESS=tty: the progress dots only on a terminal. Into a file or a pipe the output is
// the default output with the dots and their take-backs removed, for every operation; without
// the variable, or with another value, the bytes are the default ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::testing {
namespace {

// The default output with the progress bytes after each "Working." removed: dots and
// backspace-blank-backspace take-backs, up to the first other character.
std::string WithoutProgressBytes(const std::string& output) {
  constexpr std::string_view kWorking = "Working.";
  constexpr std::string_view kTakeBack = "\b \b";
  std::string result;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = output.find(kWorking, at);
    if (start == std::string::npos) break;
    std::size_t end = start + kWorking.size();
    result.append(output, at, end - at);
    for (;;) {
      if (end < output.size() && output[end] == '.') {
        ++end;
      } else if (output.compare(end, kTakeBack.size(), kTakeBack) == 0) {
        end += kTakeBack.size();
      } else {
        break;
      }
    }
    at = end;
  }
  result.append(output, at, std::string::npos);
  return result;
}

std::vector<std::string> Environment(const std::string& progress_entry) {
  std::vector<std::string> environment = {"COMSPEC=/bin/sh", "PATH=/usr/local/bin:/usr/bin:/bin",
                                          "TZ=UTC"};
  if (!progress_entry.empty()) environment.push_back(progress_entry);
  return environment;
}

// A scratch directory with a log of 2500 lines (enough for dots and take-backs), a log off the
// 64-byte grid and a move command file for tar.
void FillDirectory(const ScratchDir& dir) {
  std::vector<std::string> lines;
  for (int n = 0; n < 2500; ++n) {
    const int day = 1 + n / 100;
    lines.push_back(std::string("01-") + char('0' + day / 10) + char('0' + day % 10) +
                    "-92 (12:00) CALLER NUMBER " + std::to_string(n));
    if (n % 7 == 0) lines.push_back(kSeparator);
  }
  dir.Write("CALLER", Records(lines));
  dir.Write("OFFGRID", Records(lines) + "SHORT TAIL");
  dir.Write("MOVE.CMD", "tar -cf $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n");
}

const std::vector<std::vector<std::string>> kCommandLines = {
    {"CALLER", "/FIX"},
    {"OFFGRID", "/FIX"},
    {"CALLER", "/APPEND", "/NOINFO", "Backup done"},
    {"CALLER", "/SPLIT"},
    {"CALLER", "/PURGE", "10"},
    {"CALLER", "/MOVE", "10", "MOVE.CMD"},
};

TEST(ProgressChoiceEndToEnd, TtyIntoAPipeIsTheDefaultOutputWithoutTheProgressBytes) {
  for (const std::vector<std::string>& arguments : kCommandLines) {
    ScratchDir plain, quiet;
    FillDirectory(plain);
    FillDirectory(quiet);
    const ProcessResult by_default = RunZavo(plain.path(), arguments);
    const std::vector<std::string> environment = Environment("ZAVO_PROGRESS=tty");
    const ProcessResult chosen = RunZavo(quiet.path(), arguments, &environment);
    // /APPEND reads only the log's end: its "Working." has no dots to remove.
    if (arguments[1] != "/APPEND") {
      ASSERT_NE(by_default.output.find("Working.."), std::string::npos) << arguments[1];
    }
    EXPECT_EQ(chosen.output, WithoutProgressBytes(by_default.output)) << arguments[1];
    EXPECT_EQ(chosen.exit_code, by_default.exit_code) << arguments[1];
    EXPECT_EQ(quiet.Read("CALLER"), plain.Read("CALLER")) << arguments[1];
  }
}

TEST(ProgressChoiceEndToEnd, OtherValuesKeepTheDefaultBytes) {
  const std::vector<std::string> entries = {"", "ZAVO_PROGRESS=TTY", "ZAVO_PROGRESS=off",
                                            "ZAVO_PROGRESS="};
  for (const std::string& entry : entries) {
    ScratchDir plain, chosen_dir;
    FillDirectory(plain);
    FillDirectory(chosen_dir);
    const ProcessResult by_default = RunZavo(plain.path(), {"CALLER", "/PURGE", "10"});
    // Without dots to remove, a value that removed them could not be told from one that keeps them.
    ASSERT_NE(by_default.output.find("Working.."), std::string::npos) << entry;
    const std::vector<std::string> environment = Environment(entry);
    const ProcessResult chosen =
        RunZavo(chosen_dir.path(), {"CALLER", "/PURGE", "10"}, &environment);
    // The letter case of the value does not matter; any other value changes nothing.
    const std::string expected =
        entry == "ZAVO_PROGRESS=TTY" ? WithoutProgressBytes(by_default.output) : by_default.output;
    EXPECT_EQ(chosen.output, expected) << entry;
  }
}

// On a terminal the dots stay, whatever the variable says.
class TerminalPlatform : public TestPlatform {
 public:
  bool ConsoleIsTerminal() override { return true; }
};

TEST(ProgressChoiceEndToEnd, TtyOnATerminalKeepsTheDots) {
  ScratchDir dir;
  FillDirectory(dir);
  TerminalPlatform platform;
  platform.environment = Environment("ZAVO_PROGRESS=tty");
  const RunResult result = RunInDirectory(dir.path(), platform, {"CALLER", "/SPLIT"});
  const std::string ten_dots_then_one_back = "Working." + std::string(10, '.') + "\b \b";
  EXPECT_NE(result.output.find(ten_dots_then_one_back), std::string::npos) << result.output;
  EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
}  // namespace zavo::testing
