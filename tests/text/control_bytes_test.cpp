#include "text/control_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace zavo::text {
namespace {

struct Case {
  std::string in;
  std::string note;     // LineBytes::kEscape
  std::string relayed;  // LineBytes::kKeep
};

TEST(ControlBytesTest, ShowsEachControlByteInCaretForm) {
  const Case cases[] = {
      {"plain ^ text", "plain ^ text", "plain ^ text"},
      {"", "", ""},
      {"\x1b[2J\x1b]0;pwn\x07", "^[[2J^[]0;pwn^G", "^[[2J^[]0;pwn^G"},
      {std::string("a\0b", 3), "a^@b", "a^@b"},
      {"\x7f", "^?", "^?"},
      {"\x1f\x1c\x1d\x1e", "^_^\\^]^^", "^_^\\^]^^"},
      {"one\ttwo\r\nthree", "one^Itwo^M^Jthree", "one\ttwo\r\nthree"},
      {"\x01\x1a", "^A^Z", "^A^Z"},
      {"\b\f\v", "^H^L^K", "^H^L^K"},
      {"adding: N1.LOG\r\n\tok\n", "adding: N1.LOG^M^J^Iok^J", "adding: N1.LOG\r\n\tok\n"},
      // Bytes from 128 up are text of the log's code page.
      {"\x80\x9b\xff", "\x80\x9b\xff", "\x80\x9b\xff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlBytes(c.in), c.note) << c.note;
    EXPECT_EQ(EscapeControlBytes(c.in, LineBytes::kKeep), c.relayed) << c.note;
  }
}

TEST(ControlBytesTest, LeavesNoControlByteAndEveryOtherByteAsItIs) {
  for (int code = 0; code < 256; ++code) {
    const std::string in(1, static_cast<char>(code));
    const std::string shown = EscapeControlBytes(in);
    const bool control = code < 32 || code == 127;
    EXPECT_EQ(shown.size(), control ? 2u : 1u) << code;
    for (const char c : shown) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 32 && byte != 127) << code;
    }
    if (!control) {
      EXPECT_EQ(shown, in);
    }
  }
}

// Relayed output arrives in pieces cut anywhere: escaped piece by piece it reads as escaped whole.
TEST(ControlBytesTest, EscapesPieceByPieceAsWhole) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  for (const LineBytes mode : {LineBytes::kEscape, LineBytes::kKeep}) {
    std::string piece_by_piece;
    for (const char c : all) piece_by_piece += EscapeControlBytes(std::string(1, c), mode);
    EXPECT_EQ(piece_by_piece, EscapeControlBytes(all, mode));
  }
  // The 33 control bytes grow by one; tab, CR and LF stay when kept.
  EXPECT_EQ(EscapeControlBytes(all).size(), 256u + 33u);
  EXPECT_EQ(EscapeControlBytes(all, LineBytes::kKeep).size(), 256u + 30u);
}

}  // namespace
}  // namespace zavo::text
