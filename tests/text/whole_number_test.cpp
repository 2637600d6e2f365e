#include "text/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zavo::text {
namespace {

struct ParseCase {
  std::string text;
  bool ok;
  // The number on success, the failure position otherwise.
  std::int16_t number;
};

void ExpectParses(const ParseCase& c) {
  std::int16_t number = 12345;
  EXPECT_EQ(ParseWholeNumber(c.text, number), c.ok) << "'" << c.text << "'";
  EXPECT_EQ(number, c.number) << "'" << c.text << "'";
}

TEST(ParseWholeNumberTest, DecimalNumbers) {
  const ParseCase cases[] = {
      {"7", true, 7},          {" 12 ", true, 12},      {"   30", true, 30},
      {"30   ", true, 30},     {"-5", true, -5},        {"+5", true, 5},
      {"-0", true, 0},         {"0", true, 0},          {"007", true, 7},
      {"32767", true, 32767},  {"32768", true, -32768}, {"-32768", true, -32768},
      {"40000", true, -25536}, {"70000", true, 4464},   {"65536", true, 0},
      {"-65535", true, 1},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

TEST(ParseWholeNumberTest, HexadecimalNumbers) {
  const ParseCase cases[] = {
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"$ffff", true, -1},
      {"$7FFF", true, 32767},
      {"$8000", true, -32768},
      {"-$1", true, -1},
      {"+$10", true, 16},
      {"-$8000", true, -32768},
      {" $aBcD ", true, static_cast<std::int16_t>(0xABCD)},
      {"$12345", true, 0x2345},
      // Eight digits fill the register; a ninth that would lose a set bit fails.
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, 0},
      {"-$FFFFFFFF", true, 1},
      {"$0FFFFFFFF", true, -1},
      {"$00000000001", true, 1},
      {"$100000000", false, 10},
      {"$FFFFFFFF0", false, 10},
      {"$1G", false, 3},
      {"$-1", false, 2},
      {"$$1", false, 2},
      {"$ 1", false, 2},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

TEST(ParseWholeNumberTest, DecimalRegisterLimits) {
  const ParseCase cases[] = {
      // The value must stay below 80000000h.
      {"2147483647", true, -1},
      {"-2147483647", true, 1},
      {"2147483648", false, 10},
      {"-2147483648", false, 11},
      {"2147483650", false, 10},
      {"21474836470", false, 11},
      // No digit may arrive at or above 10000000h (268435456), which keeps the register from
      // wrapping: 429496730 * 10 would wrap to 4.
      {"268435455", true, static_cast<std::int16_t>(268435455 & 0xFFFF)},
      {"268435456", true, 0},
      {"2684354560", false, 10},
      {"4294967300", false, 10},
      {"9999999999", false, 10},
      {"0268435456", true, 0},
      {"000000000002147483647", true, -1},
      {"1000000000", true, static_cast<std::int16_t>(1000000000 & 0xFFFF)},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

TEST(ParseWholeNumberTest, FailurePositions) {
  const ParseCase cases[] = {
      {"", false, 1},     {"   ", false, 1},   {"-", false, 2},     {"+", false, 2},
      {"  -", false, 4},  {"$", false, 2},     {"+$", false, 3},    {"-$", false, 3},
      {" $  ", false, 3}, {"12x", false, 3},   {"1 2", false, 2},   {"- 5", false, 2},
      {"--5", false, 2},  {"+-5", false, 2},   {"x", false, 1},     {"1A", false, 2},
      {"1.5", false, 2},  {"  12x", false, 5}, {"1,000", false, 2},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

// Only the blank counts as a blank here: tabs and other control characters are characters.
TEST(ParseWholeNumberTest, TabsAndControlCharactersAreNotBlanks) {
  const ParseCase cases[] = {
      {"7\t", false, 2}, {"\t7", false, 1}, {" 7 \t", false, 3},
      {"7\r", false, 2}, {"7\n", false, 2}, {std::string("7\0", 2), false, 2},
      {"\t", false, 1},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

TEST(ParseWholeNumberTest, ReadsAtMost255Characters) {
  const std::string padded_number = std::string(250, ' ') + "12345";
  ExpectParses({padded_number, true, 12345});
  ExpectParses({padded_number + "x", true, 12345});
  ExpectParses({std::string(254, ' ') + "x", false, 255});
}

// The value as read, before the cut to 16 bits, for a caller that must refuse a value out of
// its range rather than use its wrapped form.
TEST(ParseWholeNumberTest, ValueAsRead) {
  const struct {
    std::string text;
    bool ok;
    std::int64_t number;  // the value, or the failure position
  } cases[] = {
      {"7", true, 7},           {"-5", true, -5},
      {"-0", true, 0},          {"32767", true, 32767},
      {"32768", true, 32768},   {"40000", true, 40000},
      {"-65535", true, -65535}, {"2147483647", true, 2147483647},
      {"$FFFF", true, 65535},   {"$FFFFFFFF", true, 4294967295},
      {"-$5", true, -5},        {"2147483648", false, 10},
      {"abc", false, 1},        {"-", false, 2},
  };
  for (const auto& c : cases) {
    std::int64_t number = 12345;
    EXPECT_EQ(ParseWholeNumber(c.text, number), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(number, c.number) << "'" << c.text << "'";
    // The 16-bit reading is the low 16 bits of the same register.
    std::int16_t low = 0;
    EXPECT_EQ(ParseWholeNumber(c.text, low), c.ok);
    if (c.ok) {
      EXPECT_EQ(low, static_cast<std::int16_t>(static_cast<std::uint16_t>(c.number)));
    }
  }
}

}  // namespace
}  // namespace zavo::text
