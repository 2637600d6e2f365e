// Fitting lines to 62 characters, at the lengths around the width.
#include "log/log_line.h"

#include <gtest/gtest.h>

namespace zavo::logops {
namespace {

TEST(FitLineToWidthTest, EveryLengthBecomesSixtyTwo) {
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

}  // namespace
}  // namespace zavo::logops
