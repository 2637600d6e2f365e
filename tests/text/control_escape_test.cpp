/*
 * Checks that EscapeControls shows control bytes in caret form but leaves tab, CR, LF and the
 * bytes from 80h up as they are, first on named samples and then on all 256 byte values.
 */
#include "text/control_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace zavo::text {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  std::string shown;
};

TEST(EscapeControls, EachKindOfByte) {
  // The NUL sample gives its length, since a plain literal would end at the NUL.
  const Case cases[] = {
      {"plain text and line ends stay", "adding: N1.LOG\r\n\tok\n", "adding: N1.LOG\r\n\tok\n"},
      {"escape sequences", "\x1b[2J\x1b]0;pwn\a", "^[[2J^[]0;pwn^G"},
      {"nul and the last control byte", std::string("a\0b\x1f", 4), "a^@b^_"},
      {"delete", "x\x7fy", "x^?y"},
      {"backspace and form feed", "\b\f\v", "^H^L^K"},
      {"bytes of the upper half stay", "\x80\xe4\xff", "\x80\xe4\xff"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.bytes), c.shown) << c.name;
}

TEST(EscapeControls, EveryByteOnItsOwnAsInARun) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  // Equality here means that no byte's form depends on its neighbours.
  std::string piece_by_piece;
  for (const char c : all) piece_by_piece += EscapeControls(std::string(1, c));
  EXPECT_EQ(piece_by_piece, EscapeControls(all));
  EXPECT_EQ(EscapeControls(all).size(),
            256u + 30u);  // the 29 control bytes below 32 and DEL grow by one
}

}  // namespace
}  // namespace zavo::text
