// Fuzzes a whole run: a switch and a caller log, run in-process by RunProgram in a scratch
// directory. Whatever the log holds:
//   - a failed run leaves the log as it was, or as the automatic repair left it;
//   - /FIX leaves every line 62 characters plus CR LF: the lines as read, fitted;
//   - /SPLIT leaves the log as it was (or as repaired), and the two split files together hold
//     its lines as read, each followed by CR LF;
//   - /PURGE, once it reports its counts, leaves a tail of the log's lines as read, so the log
//     never grows beyond them;
//   - /APPEND keeps the log up to a trailing Ctrl-Z and adds whole lines.
//
// Input: the first byte chooses the switch, the rest is the log.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_program.h"
#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "lines_as_read.h"
#include "log/log_line.h"
#include "support/scratch_dir.h"

namespace zavo::fuzzing {
namespace {

constexpr const char* kLog = "CALLER";
constexpr const char* kFirstSplit = "CALLER.1";
constexpr const char* kSecondSplit = "CALLER.2";
constexpr std::string_view kOutOfSyncWarning = "log file appears out of sync";
constexpr std::string_view kPurgeReport = "Lines purged from caller log: ";
constexpr char kMark = 0x1A;
constexpr std::size_t kAppendLookBack = 128;

enum class Operation { kFix, kSplit, kPurge, kAppend };

std::vector<std::string> Arguments(Operation operation) {
  switch (operation) {
    case Operation::kFix:
      return {kLog, "/FIX"};
    case Operation::kSplit:
      return {kLog, "/SPLIT"};
    case Operation::kPurge:
      return {kLog, "/PURGE", "7"};
    case Operation::kAppend:
      return {kLog, "/APPEND", "x"};
  }
  return {};
}

// The log as /FIX writes it: every line as read, fitted to 62 characters, then CR LF.
std::string Fixed(std::string_view log) {
  std::vector<std::string> lines = LinesAsRead(log);
  for (std::string& line : lines) {
    Text fitted(line);
    logops::FitLineToWidth(fitted);
    line = fitted.Str();
  }
  return WithLineEnds(lines);
}

// Every record is 62 characters without CR, LF or Ctrl-Z, then CR LF.
bool OnTheGrid(std::string_view log) {
  if (log.size() % logops::kLogRecordSize != 0) return false;
  for (std::size_t at = 0; at < log.size(); at += logops::kLogRecordSize) {
    const std::string_view text = log.substr(at, logops::kLogLineWidth);
    if (text.find_first_of("\r\n\x1A") != std::string_view::npos) return false;
    if (log.substr(at + logops::kLogLineWidth, 2) != "\r\n") return false;
  }
  return true;
}

// Whether `tail` is `lines` without some of its first lines.
bool IsTailOfLines(std::string_view tail, const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (auto line = lines.rbegin(); size < tail.size() && line != lines.rend(); ++line) {
    size += line->size() + 2;
  }
  if (size != tail.size()) return false;
  const std::string all = WithLineEnds(lines);
  return std::string_view(all).substr(all.size() - size) == tail;
}

// The part of the log an append keeps: all of it, or, when the first Ctrl-Z of its last 128
// bytes has only Ctrl-Z bytes after it, all but the whole trailing run of Ctrl-Z bytes.
std::string_view KeptByAppend(std::string_view log) {
  const std::size_t tail_start = log.size() - std::min(log.size(), kAppendLookBack);
  if (log.find(kMark, tail_start) == std::string_view::npos) return log;
  const std::size_t last_text = log.find_last_not_of(kMark);
  return log.substr(0, last_text == std::string_view::npos ? 0 : last_text + 1);
}

void CheckSuccess(Operation operation, std::string_view output, std::string_view original,
                  std::string_view before, std::string_view after) {
  switch (operation) {
    case Operation::kFix:
      Require(OnTheGrid(after), "after /FIX every line is 62 characters plus CR LF");
      Require(after == Fixed(original), "/FIX writes the lines as read, fitted");
      return;
    case Operation::kSplit: {
      Require(after == before, "/SPLIT leaves the log unchanged");
      const std::string halves = testing::ReadFile(kFirstSplit) + testing::ReadFile(kSecondSplit);
      Require(halves == WithLineEnds(LinesAsRead(before)),
              "the two split files together hold the log's lines as read");
      return;
    }
    case Operation::kPurge:
      if (output.find(kPurgeReport) == std::string_view::npos) return;
      Require(IsTailOfLines(after, LinesAsRead(before)),
              "/PURGE keeps a tail of the log's lines as read");
      return;
    case Operation::kAppend: {
      const std::string_view kept = KeptByAppend(before);
      Require(after.size() > kept.size() && after.substr(0, kept.size()) == kept,
              "/APPEND keeps the log and adds to it");
      Require(after.substr(after.size() - 2) == "\r\n", "/APPEND adds whole lines");
      return;
    }
  }
}

}  // namespace
}  // namespace zavo::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavo;
  using namespace zavo::fuzzing;
  if (size == 0) return 0;
  static const testing::ScratchDir scratch;
  static const testing::CurrentDirectory inside(scratch.path());
  scratch.Empty();
  const auto operation = static_cast<Operation>(data[0] % 4);
  const std::string original(reinterpret_cast<const char*>(data) + 1, size - 1);
  scratch.Write(kLog, original);

  FuzzPlatform platform;
  const int exit_code = driver::RunProgram(platform, Arguments(operation));
  const std::string after = scratch.Read(kLog);
  // What the operation itself found: the log, or the log after the automatic repair.
  const bool repaired = platform.output.find(kOutOfSyncWarning) != std::string::npos;
  const std::string before = repaired ? Fixed(original) : original;
  if (exit_code != 0) {
    Require(after == original || (repaired && after == before),
            "a failed run leaves the log as it was or as repaired");
    return 0;
  }
  CheckSuccess(operation, platform.output, original, before, after);
  return 0;
}
