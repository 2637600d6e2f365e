// Short copies in blocks: every size around the block and word widths, with nothing written
// outside the target range.
#include "text/copy_chars.h"

#include <gtest/gtest.h>

#include <string>

namespace zavo::text {
namespace {

TEST(CopyCharsTest, CopiesExactlyTheGivenSize) {
  std::string source(300, ' ');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('!' + i % 90);
  for (std::size_t size = 0; size <= 260; ++size) {
    std::string target(size + 2, '#');
    CopyChars(target.data() + 1, source.data(), size);
    EXPECT_EQ(target.substr(1, size), source.substr(0, size)) << size;
    EXPECT_EQ(target.front(), '#') << size;
    EXPECT_EQ(target.back(), '#') << size;
  }
}

}  // namespace
}  // namespace zavo::text
