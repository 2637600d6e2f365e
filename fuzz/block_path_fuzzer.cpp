// Fuzzes the block path against the line path: a log of plain records and raw fragments, built
// from the input, is run through an operation twice, taking plain records in blocks and line by
// line; the output, the exit code and every file left behind must be the same.
//
// Input: the first byte chooses the operation. Each following byte below C0h adds a plain record
// (a separator, a dated logon line, a detail line or a dated logoff line holding "OFF", its
// date taken from the byte); a byte from C0h on adds the next (byte - BFh) input bytes as they
// are, so that short, long and broken records, bare LFs, lone CRs and Ctrl-Z fall anywhere.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_program.h"
#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "session/run.h"
#include "support/scratch_dir.h"

namespace zavo::fuzzing {
namespace {

constexpr const char* kLog = "CALLER";
constexpr const char* kMoveCommandFile = "MOVE.CMD";
constexpr std::uint8_t kRawFrom = 0xC0;

std::vector<std::string> Arguments(std::uint8_t choice) {
  switch (choice % 4) {
    case 0:
      return {kLog, "/FIX"};
    case 1:
      return {kLog, "/PURGE", "7"};
    case 2:
      return {kLog, "/MOVE", "7", kMoveCommandFile};
    default:
      return {kLog, "/SPLIT"};
  }
}

std::string Padded(std::string text) {
  text.resize(62, ' ');
  return text + "\r\n";
}

std::string PlainRecord(std::uint8_t byte) {
  const int day = 1 + byte / 4 % 28;
  const std::string date = "11-" + std::string{char('0' + day / 10), char('0' + day % 10)} + "-95";
  switch (byte % 4) {
    case 0:
      return Padded(std::string(62, '*'));
    case 1:
      return Padded(date + " 10:15 MARTA KOVAC (OFFUTT AFB, NE)");
    case 2:
      return Padded("      Opened Door 1");
    default:
      return Padded(date + " 10:40 Node 1 OFF");
  }
}

std::string BuildLog(const std::uint8_t* data, std::size_t size) {
  std::string log;
  for (std::size_t at = 0; at < size;) {
    const std::uint8_t byte = data[at++];
    if (byte < kRawFrom) {
      log += PlainRecord(byte);
      continue;
    }
    const std::size_t length = std::min<std::size_t>(byte - kRawFrom + 1, size - at);
    log.append(reinterpret_cast<const char*>(data) + at, length);
    at += length;
  }
  return log;
}

struct Outcome {
  std::string output;
  int exit_code = 0;
  std::map<std::string, std::string> files;
};

Outcome RunOnce(const testing::ScratchDir& scratch, const std::string& log,
                const std::vector<std::string>& arguments, session::LinePass pass) {
  scratch.Empty();
  scratch.Write(kLog, log);
  scratch.Write(kMoveCommandFile, "true $ #\r\nARCyy.ZIP\r\nLIBmmddyy.LOG\r\n");
  FuzzPlatform platform;
  Outcome outcome;
  outcome.exit_code = driver::RunProgram(platform, arguments, pass);
  outcome.output = platform.output;
  outcome.files = testing::FilesIn(scratch.path());
  return outcome;
}

}  // namespace
}  // namespace zavo::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavo;
  using namespace zavo::fuzzing;
  if (size == 0) return 0;
  static const testing::ScratchDir scratch;
  static const testing::CurrentDirectory inside(scratch.path());
  const std::vector<std::string> arguments = Arguments(data[0]);
  const std::string log = BuildLog(data + 1, size - 1);
  const Outcome blocks = RunOnce(scratch, log, arguments, session::LinePass::kBlocks);
  const Outcome lines = RunOnce(scratch, log, arguments, session::LinePass::kLineByLine);
  Require(blocks.output == lines.output, "both paths print the same");
  Require(blocks.exit_code == lines.exit_code, "both paths end with the same exit code");
  Require(blocks.files == lines.files, "both paths leave the same files");
  return 0;
}
