// Fitting lines to 62 characters, at the lengths around the width.
#include "log/log_line.h"

#include <gtest/gtest.h>

namespace zavo::logops {
namespace {

TEST(LogLineTest, FitToWidthMakesEveryLengthSixtyTwo) {
  for (std::size_t length : {0u, 1u, 61u, 62u, 63u, 255u}) {
    const std::string original(length, 'x');
    std::string expected = original.substr(0, 62);
    expected.resize(62, ' ');
    Text line(original);
    FitLineToWidth(line);
    EXPECT_EQ(line.View(), expected) << length;
    Text room;
    EXPECT_EQ(FitLineToWidth(std::string_view(original), room), expected) << length;
  }
}

// Both passes of /PURGE and /MOVE count a line as dated by where its first "-" stands.
TEST(LogLineTest, ALineIsDatedWhenItsFirstHyphenIsInColumnsOneToSeven) {
  const struct {
    std::string_view line;
    bool dated;
  } cases[] = {
      {"01-12-92 (12:00) (1) MARY SMITH", true},
      {"13-45-92 (10:00) (1) NOT A DATE", true},  // dated; its date is bad
      {"-", true},
      {"ab-cd", true},
      {"ABCDEF-GH", true},   // column 7
      {"ABCDEFG-H", false},  // column 8
      {"      Downloaded (Zmodem) TW-2002.ZIP", false},
      {"      Comment to sysop from JEAN-PAUL", false},
      {"      ZAVO: backup - OK", false},
      {"12345-", true},  // shorter than eight characters
      {"123456", false},
      {"", false},
      {"**************************************************************", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDatedLine(c.line), c.dated) << c.line;
}

}  // namespace
}  // namespace zavo::logops
