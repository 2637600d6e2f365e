// The block path and the line path give the same bytes: every operation that passes over the
// log runs both ways on logs with one record that is not plain at every telling place of the
// read buffer (first, last, across its end, at a group's edge), of every kind, and the output,
// the exit code and every file left in the directory must be the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/line_reader.h"
#include "session/run.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kBufferRecords = static_cast<int>(dos::LineReader::kBufferSize / 64);
constexpr int kLogRecords = 2 * kBufferRecords + 300;

// "mm-dd-yy" of day `day` from 01-01-94 (up to the end of February).
std::string Date(int day) {
  const int month = day < 31 ? 1 : 2;
  const int day_of_month = day < 31 ? day + 1 : day - 30;
  const auto two = [](int n) { return std::string{char('0' + n / 10), char('0' + n % 10)}; };
  return two(month) + "-" + two(day_of_month) + "-94";
}

// Calls of eight lines over 50 days: a separator, a dated logon line, detail lines and a dated
// logoff line holding "OFF".
std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kLogRecords; ++i) {
    const std::string date = Date(i * 50 / kLogRecords);
    switch (i % 8) {
      case 0:
        lines.push_back(kSeparator);
        break;
      case 1:
        lines.push_back(date + " 10:1" + std::to_string(i % 10) + " CALLER " + std::to_string(i));
        break;
      case 7:
        lines.push_back(date + " 10:30 LOGOFF");
        break;
      default:
        lines.push_back("      DETAIL " + std::to_string(i));
        break;
    }
  }
  return lines;
}

struct Breaker {
  const char* name;
  std::string bytes;  // what stands in place of the record
};

std::vector<Breaker> Breakers() {
  return {
      {"short", "      SHORT\r\n"},
      {"long", std::string(70, 'L') + "\r\n"},
      {"bare LF", "      BARE LF\n"},
      {"lone CR", "      LONE CR\r"},
      {"Ctrl-Z inside",
       "      BEFORE\x1A"
       "AFTER\r\n"},
      {"Ctrl-Z at the end", "\x1A"},
  };
}

// Record numbers: the log's first, a group's edge, the last of the first buffer, the first of
// the second, two places whose short or long record lies across the buffer's end, the last.
std::vector<int> Places() {
  return {0,
          7,
          8,
          kBufferRecords - 2,
          kBufferRecords - 1,
          kBufferRecords,
          kBufferRecords + 1,
          kLogRecords - 1};
}

struct Operation {
  const char* name;
  std::vector<std::string> arguments;
};

std::vector<Operation> Operations() {
  return {{"/FIX", {"CALLER", "/FIX"}},
          {"/PURGE", {"CALLER", "/PURGE", "30"}},
          {"/MOVE", {"CALLER", "/MOVE", "30", "MOVE.CMD"}},
          {"/SPLIT", {"CALLER", "/SPLIT"}}};
}

struct Outcome {
  RunResult result;
  std::map<std::string, std::string> files;
};

Outcome RunOnce(const std::string& log, const Operation& operation, session::LinePass pass) {
  ScratchDir dir;
  dir.Write("CALLER", log);
  dir.Write("MOVE.CMD", "true $ #\r\nARCyy.ZIP\r\nLIBmmddyy.LOG\r\n");
  TestPlatform platform;
  platform.fixed_now = At(1994, 3, 1, 12, 0);
  platform.environment = std::vector<std::string>{"COMSPEC=/bin/sh", "PATH=/usr/bin:/bin"};
  Outcome outcome;
  outcome.result = RunInDirectory(dir.path(), platform, operation.arguments, pass);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    outcome.files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return outcome;
}

void ExpectSameBothWays(const std::string& log, const std::string& title) {
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(title + ", " + operation.name);
    const Outcome blocks = RunOnce(log, operation, session::LinePass::kBlocks);
    const Outcome lines = RunOnce(log, operation, session::LinePass::kLineByLine);
    EXPECT_EQ(blocks.result.output, lines.result.output);
    EXPECT_EQ(blocks.result.exit_code, lines.result.exit_code);
    EXPECT_EQ(blocks.files, lines.files);
  }
}

TEST(BlockPathTest, APlainLogGivesTheSameBytesBothWays) {
  ExpectSameBothWays(Records(LogLines()), "plain log");
}

TEST(BlockPathTest, ABadRecordAnywhereGivesTheSameBytesBothWays) {
  const std::vector<std::string> lines = LogLines();
  for (const Breaker& breaker : Breakers()) {
    for (int place : Places()) {
      std::string log;
      for (int i = 0; i < kLogRecords; ++i) {
        log += i == place ? breaker.bytes : Record(lines[static_cast<std::size_t>(i)]);
      }
      ExpectSameBothWays(log, std::string(breaker.name) + " record at " + std::to_string(place));
    }
  }
}

}  // namespace
}  // namespace zavo::testing
