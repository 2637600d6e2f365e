// The line-end scan: the first CR, LF or Ctrl-Z, wherever it falls within the sixteen-byte steps,
// past other control characters and bytes above 7Fh; the vector form agrees with the word form.
#include "runtime/line_end_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavo::dos {
namespace {

std::vector<std::size_t (*)(const char*, std::size_t)> Scans() {
  std::vector<std::size_t (*)(const char*, std::size_t)> scans = {FindLineEndByWords};
#if defined(__SSE2__)
  scans.push_back(FindLineEndByVectors);
#endif
  return scans;
}

TEST(LineEndScanTest, FindsTheFirstLineEndAtEveryPosition) {
  // Fillers: ordinary text, other control characters (a false candidate for the word form), and
  // bytes whose high bit is set.
  const std::vector<char> fillers = {'x', '\t', '\x01', '\x1F', '\x7F', '\x80', '\xFF', ' '};
  for (auto scan : Scans()) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (char filler : fillers) {
        const std::string none(size, filler);
        EXPECT_EQ(scan(none.data(), size), size) << size;
        for (std::size_t at = 0; at < size; ++at) {
          for (char end : {'\r', '\n', '\x1A'}) {
            std::string bytes = none;
            bytes[at] = end;
            if (at + 1 < size) bytes[at + 1] = '\r';  // a later end is not the first
            EXPECT_EQ(scan(bytes.data(), size), at)
                << "size " << size << " at " << at << " filler " << int(filler);
          }
        }
      }
    }
  }
}

TEST(LineEndScanTest, LooksNoFurtherThanItsSize) {
  const std::string bytes = std::string(20, 'x') + "\r\n";
  for (auto scan : Scans()) {
    for (std::size_t size = 0; size <= 20; ++size) EXPECT_EQ(scan(bytes.data(), size), size);
  }
}

}  // namespace
}  // namespace zavo::dos
