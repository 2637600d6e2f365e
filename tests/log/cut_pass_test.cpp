// The cut pass: the line that starts the second part, wherever it lies among plain records and
// lines that are not plain, splits the bytes exactly there, in the block pass as in the line
// pass, and a line before the first candidate never cuts.
#include "log/cut_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/progress.h"
#include "runtime/line_reader.h"
#include "session/run.h"
#include "support/fake_file_system.h"

namespace zavo::logops {
namespace {

// Cuts at the first line holding "CUT", from line `first_candidate` on; collects both parts as
// bytes, each line with CR LF.
class CutAtMark final : public CutPass<CutAtMark> {
 public:
  explicit CutAtMark(std::int64_t first_candidate) : first_candidate_(first_candidate) {}
  std::string first;
  std::string second;
  std::vector<std::int64_t> asked;  // the line numbers StartsSecond was asked about

 private:
  friend CutPass<CutAtMark>;
  bool StartsSecond(std::string_view line, std::int64_t number) {
    asked.push_back(number);
    return line.find("CUT") != std::string_view::npos;
  }
  std::int64_t FirstCandidate() const { return first_candidate_; }
  void WriteFirst(std::string_view lines, bool as_line) { Add(first, lines, as_line); }
  void WriteSecond(std::string_view lines, bool as_line) { Add(second, lines, as_line); }
  static void Add(std::string& part, std::string_view lines, bool as_line) {
    part.append(lines);
    if (as_line) part.append("\r\n");
  }
  const std::int64_t first_candidate_;
};

// A plain record (62 characters and CR LF) with `text` at its start.
std::string Record(const std::string& text) { return text + std::string(62 - text.size(), ' '); }

struct CutCase {
  const char* name;
  std::vector<std::string> lines;
  std::int64_t first_candidate;
  std::int64_t first_line_of_second;  // 0: no cut
};

const std::string kPlain = Record("      PLAIN");
const std::string kMark = Record("      CUT");

const CutCase kCutCases[] = {
    {"AtTheFirstRecord", {kMark, kPlain, kPlain}, 1, 1},
    {"InsideAStretchOfRecords", {kPlain, kPlain, kMark, kPlain}, 1, 3},
    {"AtTheLastRecord", {kPlain, kPlain, kMark}, 1, 3},
    {"NoMark", {kPlain, kPlain, kPlain}, 1, 0},
    {"OnlyTheFirstMarkCuts", {kPlain, kMark, kMark, kPlain}, 1, 2},
    {"MarkBeforeTheFirstCandidateIsPassed", {kMark, kPlain, kMark, kPlain}, 2, 3},
    {"FirstCandidateBeyondTheLog", {kMark, kMark}, 5, 0},
    {"ShortLineThatCuts", {kPlain, "CUT SHORT", kPlain}, 1, 2},
    {"ShortLineBeforeTheCut", {kPlain, "SHORT", kMark, kPlain}, 1, 3},
    {"ShortLineAfterTheCut", {kMark, "SHORT", kPlain}, 1, 1},
};

std::string Joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string bytes;
  for (std::size_t i = from; i < to; ++i) bytes += lines[i] + "\r\n";
  return bytes;
}

class CutPassTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutPassTest, CutsAtTheFirstMatchingLineInBothPasses) {
  const CutCase& test = GetParam();
  const std::size_t count = test.lines.size();
  const std::size_t cut = test.first_line_of_second == 0
                              ? count
                              : static_cast<std::size_t>(test.first_line_of_second - 1);
  for (const session::LinePass line_pass :
       {session::LinePass::kBlocks, session::LinePass::kLineByLine}) {
    testing::FakeFileSystem platform;
    platform.Put("LOG", Joined(test.lines, 0, count));
    session::Run run(platform, {.line_pass = line_pass});
    dos::LineReader source(platform);
    ASSERT_TRUE(source.OpenRead("LOG").ok());
    Progress progress(run);
    CutAtMark pass(test.first_candidate);
    pass.Run(run, source, progress, "LOG");
    EXPECT_EQ(pass.first, Joined(test.lines, 0, cut));
    EXPECT_EQ(pass.second, Joined(test.lines, cut, count));
    EXPECT_EQ(pass.lines_read(), static_cast<std::int64_t>(count));
    EXPECT_EQ(pass.first_line_of_second(), test.first_line_of_second);
    EXPECT_EQ(pass.lines_in_first(), static_cast<std::int64_t>(cut));
    // Asked in order, from the first candidate on, up to the line that cut.
    for (std::size_t i = 0; i < pass.asked.size(); ++i) {
      EXPECT_EQ(pass.asked[i], test.first_candidate + static_cast<std::int64_t>(i));
    }
    if (test.first_line_of_second > 0) {
      ASSERT_FALSE(pass.asked.empty());
      EXPECT_EQ(pass.asked.back(), test.first_line_of_second);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, CutPassTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavo::logops
