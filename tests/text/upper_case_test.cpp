/*
 * Checks upper-casing in code page 437, for single characters and for whole texts. ExpectedUpper
 * works out the wanted code from a table, a rule for a to z, or the code itself, and UpperChar is
 * compared with it for all 256 codes. The text tests then cover empty, full and NUL-holding texts,
 * and a ShortString<20> beside Text.
 */
#include "text/upper_case.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zavo::text {
namespace {

// The code page 437 capitals of 81h..A7h, as published for this module.
const std::map<int, int>& AccentedCapitals() {
  static const std::map<int, int> capitals = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
      {0x8D, 0x49}, {0x8E, 0x8E}, {0x8F, 0x8F}, {0x90, 0x90}, {0x91, 0x92}, {0x92, 0x92},
      {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
      {0x99, 0x99}, {0x9A, 0x9A}, {0x9B, 0x9B}, {0x9C, 0x9C}, {0x9D, 0x9D}, {0x9E, 0x9E},
      {0x9F, 0x9F}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
      {0xA5, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F},
  };
  return capitals;
}

// 'a' (97) gives 65 by the rule and 84h gives 8Eh by the table; E1h is in neither and must stay.
int ExpectedUpper(int code) {
  if (code >= 'a' && code <= 'z') return code - 32;
  const auto found = AccentedCapitals().find(code);
  return found == AccentedCapitals().end() ? code : found->second;
}

// The cast to unsigned char matters where char is signed: 8Eh would otherwise come back as -114
// and match no expected code.
int UpperCode(int code) { return static_cast<unsigned char>(UpperChar(static_cast<char>(code))); }

TEST(UpperCaseCharTest, EveryCodeMapsAsTheTableSays) {
  // 81h to A7h are 39 codes; a map drops a repeated key, so a doubled entry would show here.
  ASSERT_EQ(AccentedCapitals().size(), 39U);
  for (int code = 0; code <= 255; ++code) {
    EXPECT_EQ(UpperCode(code), ExpectedUpper(code)) << std::hex << "code " << code;
  }
}

TEST(UpperCaseCharTest, NamedLetters) {
  EXPECT_EQ(UpperCode(0x84), 0x8E);  // ä -> Ä
  EXPECT_EQ(UpperCode(0x85), 'A');   // à -> A
  EXPECT_EQ(UpperCode(0x80), 0x80);  // Ç stays
  EXPECT_EQ(UpperCode(0xE1), 0xE1);  // ß stays
  EXPECT_EQ(UpperCode(0xA8), 0xA8);  // first code past the table
  EXPECT_EQ(UpperCode('a'), 'A');
  EXPECT_EQ(UpperCode('z'), 'Z');
  // The neighbours of 'a' and 'z' guard both ends of the letter range.
  EXPECT_EQ(UpperCode('`'), '`');
  EXPECT_EQ(UpperCode('{'), '{');
}

TEST(UpperCaseTextTest, UpperCasesEveryPosition) {
  EXPECT_EQ(UpperText(Text("")).View(), "");
  EXPECT_EQ(UpperText(Text("c:\\pcb\\caller /purge")).View(), "C:\\PCB\\CALLER /PURGE");
  EXPECT_EQ(UpperText(Text("\x84\x85\x80\xE1 off")).View(), "\x8E\x41\x80\xE1 OFF");
  const std::string nul_inside("a\0b", 3);
  EXPECT_EQ(UpperText(Text(nul_inside)).View(), std::string("A\0B", 3));
  const Text full(std::string(255, 'q'));
  EXPECT_EQ(UpperText(full).View(), std::string(255, 'Q'));
}

TEST(UpperCaseTextTest, KeepsTheCapacityOfAPicture) {
  const ShortString<20> picture("mm-dd-yy \x87");
  const ShortString<20> upper = UpperText(picture);
  EXPECT_EQ(upper.View(), "MM-DD-YY \x80");
}

}  // namespace
}  // namespace zavo::text
