// Picture formatting and reading. Dated log lines are read through "mm-dd-yy" once per line
// over very large logs, so everything works on inline PictureString values with no allocation.
#include "datetime/picture.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zavo::datetime {
namespace {

// This equals the 20 characters a picture can hold, so a field filling the whole picture still
// finds a rendered character for each position. The longest 16-bit value, "-32768", takes six; the
// rest are blanks.
constexpr std::size_t kRenderWidth = 20;

// Upper case as pictures know it: a..z to A..Z, every other character unchanged.
constexpr char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// True when `c` is the field letter whose upper-case form is `upper`, in either case.
constexpr bool HoldsLetter(char c, char upper) { return UpperCase(c) == upper; }

// Decimal digits with an optional leading sign, within the signed 16-bit range.
bool ParseSigned16(std::string_view chars, std::int16_t& value) {
  bool negative = false;
  if (!chars.empty() && (chars.front() == '+' || chars.front() == '-')) {
    negative = chars.front() == '-';
    chars.remove_prefix(1);
  }
  if (chars.empty()) return false;
  // The negative side reaches one further, as in 16-bit two's complement: "-32768" is read, while
  // "32768" and "+32768" fail.
  const std::int32_t limit = negative ? 32768 : 32767;
  std::int32_t magnitude = 0;
  for (const char c : chars) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Testing after each digit keeps the 32-bit sum from overflowing on a long run of digits: it
    // is at most 32768 before the next multiplication.
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
  return true;
}

// `value` in decimal, right-aligned in kRenderWidth characters with leading blanks.
void RenderRightAligned(std::int16_t value, char (&rendering)[kRenderWidth]) {
  // Widened before negating, because 32768 does not fit in 16 bits.
  std::int32_t magnitude = value < 0 ? -std::int32_t{value} : value;
  std::size_t index = kRenderWidth;
  // The test comes last so that 0 still yields one digit.
  do {
    rendering[--index] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) rendering[--index] = '-';
  while (index > 0) rendering[--index] = ' ';
}

}  // namespace

void ReplacePictureLetter(PictureString& picture, char letter, char replacement) {
  const char upper = UpperCase(letter);
  for (std::size_t i = 0; i < picture.Size(); ++i) {
    if (HoldsLetter(picture[i], upper)) picture[i] = replacement;
  }
}

void WritePictureField(PictureString& picture, char letter, std::int16_t value) {
  // A lower-case run wins even when an upper-case one stands before it: in "MM mm" the second run
  // is filled.
  std::size_t end = picture.Find(LowerCase(letter));
  if (end == PictureString::npos) end = picture.Find(UpperCase(letter));
  if (end == PictureString::npos) return;
  const char upper = UpperCase(letter);
  while (end + 1 < picture.Size() && HoldsLetter(picture[end + 1], upper)) ++end;

  char rendering[kRenderWidth];
  RenderRightAligned(value, rendering);
  // Lower-case positions (code 97 and above) turn leading blanks into zeros.
  std::size_t position = end;
  // Fills from the run's right end, testing each position before overwriting it. For "yy" and 1995
  // it places 5, then 9, and stops at the run's left edge, leaving "95".
  for (std::size_t taken = 0; taken < kRenderWidth && HoldsLetter(picture[position], upper);
       ++taken) {
    const char c = rendering[kRenderWidth - 1 - taken];
    // The case is read while the position still holds its letter. A minus sign is no blank, so -1
    // through "mmm" gives "0-1".
    picture[position] = c == ' ' && picture.Code(position) >= 97 ? '0' : c;
    // The index is unsigned and would wrap below 0 when the run starts the picture.
    if (position == 0) break;
    --position;
  }
}

void ReadPictureField(const PictureString& picture, const PictureString& text, char letter,
                      std::int16_t& value, std::int16_t bad, std::int16_t default_value) {
  // Set first, so both early returns below leave the default in place.
  value = default_value;
  if (text.Size() != picture.Size()) return;
  const char upper = UpperCase(letter);
  std::size_t position = 0;
  while (position < picture.Size() && !HoldsLetter(picture[position], upper)) ++position;
  if (position == picture.Size()) return;

  char collected[PictureString::kCapacity];
  std::size_t count = 0;
  for (; position < picture.Size() && HoldsLetter(picture[position], upper); ++position) {
    // Blanks vanish wherever they stand, so " 7" and "7 " both read as 7 and "1 2" as 12. A run of
    // blanks collects nothing, which the parser refuses.
    if (text[position] != ' ') collected[count++] = text[position];
  }
  if (!ParseSigned16(std::string_view(collected, count), value)) value = bad;
}

// A text of another length is not refused as such: "1-5-95" through "mm-dd-yy" takes all three
// defaults, giving day 1 of the default month and a true result if that date is valid.
bool PictureToParts(PictureString picture, PictureString text, const DateDefaults& defaults,
                    std::int16_t& day, std::int16_t& month, std::int16_t& year) {
  ReadPictureField(picture, text, 'm', month, -1, defaults.month);
  ReadPictureField(picture, text, 'd', day, -1, 1);
  ReadPictureField(picture, text, 'y', year, -1, static_cast<std::int16_t>(defaults.year));
  return DateIsValid(day, month, year);
}

DayNumber PictureToDayNumber(PictureString picture, PictureString text,
                             const DateDefaults& defaults) {
  std::int16_t day = 0;
  std::int16_t month = 0;
  std::int16_t year = 0;
  if (!PictureToParts(picture, text, defaults, day, month, year)) return BadDate;
  // The year may still have two digits here; PartsToDayNumber widens it.
  return PartsToDayNumber(day, month, year);
}

// Each write puts digits over its own letters and leaves the other fields findable: 15, 1, 95 turn
// "mm-dd-yy" into "01-dd-yy", "01-15-yy" and "01-15-95".
PictureString PartsToPicture(PictureString picture, std::int16_t day, std::int16_t month,
                             std::int16_t year) {
  WritePictureField(picture, 'm', month);
  WritePictureField(picture, 'd', day);
  WritePictureField(picture, 'y', ExpandYear(year));
  return picture;
}

PictureString DayNumberToPicture(PictureString picture, DayNumber number) {
  // Handled apart because the parts 0, 0, 0 would otherwise print as "00-00-00", the year 0 being
  // widened to 2000.
  if (number == BadDate) {
    for (const char letter : {'m', 'd', 'y'}) ReplacePictureLetter(picture, letter, ' ');
    return picture;
  }
  std::int16_t day = 0;
  std::int16_t month = 0;
  std::int16_t year = 0;
  DayNumberToParts(number, day, month, year);
  return PartsToPicture(picture, day, month, year);
}

// Here "m" means minutes, not the month. A part without a letter is dropped: 5430 seconds are
// 1:30:30, and "hh:mm" shows "01:30".
PictureString SecondsToPicture(PictureString picture, DaySeconds time) {
  std::uint8_t hours = 0;
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;
  SecondsToParts(time, hours, minutes, seconds);
  WritePictureField(picture, 'h', hours);
  WritePictureField(picture, 'm', minutes);
  WritePictureField(picture, 's', seconds);
  return picture;
}

}  // namespace zavo::datetime
