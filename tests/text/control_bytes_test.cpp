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

TEST(EscapeControlBytes, ShowsEachControlByteInCaretForm) {
  const Case cases[] = {
      {"plain ^ text", "plain ^ text", "plain ^ text"},
      {"", "", ""},
      {"\x1b[2J\x1b]0;pwn\x07", "^[[2J^[]0;pwn^G", "^[[2J^[]0;pwn^G"},
      {std::string("a\0b", 3), "a^@b", "a^@b"},
      {"\x7f", "^?", "^?"},
      {"\x1f\x1c\x1d\x1e", "^_^\\^]^^", "^_^\\^]^^"},
      {"one\ttwo\r\nthree", "one^Itwo^M^Jthree", "one\ttwo\r\nthree"},
      {"\x01\x1a", "^A^Z", "^A^Z"},
      // Bytes from 128 up are text of the log's code page.
      {"\x80\x9b\xff", "\x80\x9b\xff", "\x80\x9b\xff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlBytes(c.in), c.note) << c.note;
    EXPECT_EQ(EscapeControlBytes(c.in, LineBytes::kKeep), c.relayed) << c.note;
  }
}

TEST(EscapeControlBytes, LeavesNoControlByteAndEveryOtherByteAsItIs) {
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

}  // namespace
}  // namespace zavo::text
