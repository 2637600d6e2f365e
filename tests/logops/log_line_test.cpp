// Fitting lines to 62 characters, at the lengths around the width.
#include "logops/log_line.h"

#include <gtest/gtest.h>

namespace zavo::logops {
namespace {

TEST(FitLineToWidthTest, EveryLengthBecomesSixtyTwo) {
  for (std::size_t length : {0u, 1u, 61u, 62u, 63u, 255u}) {
    const std::string original(length, 'x');
    Text line(original);
    FitLineToWidth(line);
    std::string expected = original.substr(0, 62);
    expected.resize(62, ' ');
    EXPECT_EQ(line.View(), expected) << length;
  }
}

}  // namespace
}  // namespace zavo::logops
