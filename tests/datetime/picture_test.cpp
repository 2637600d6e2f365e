/*
 * Checks dates and times written through pictures, texts in which a run of one letter marks a
 * field, and dates read back through them. The single-field tests fix which run is used and how it
 * is filled or parsed; the whole-date tests build on the same rules and add defaults, two-digit
 * years and BadDate. Expected day numbers come mainly from PartsToDayNumber, so a calendar error
 * can show up here too. The last test joins both directions by formatting a day and reading it
 * back.
 */
#include "datetime/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "datetime/calendar.h"

namespace zavo::datetime {
namespace {

// Reading fills a missing month and year from June 1995.
class PictureTest : public ::testing::Test {
 protected:
  // Taking PictureString by value means that a longer argument is already cut to 20 characters on
  // the way in.
  DayNumber Read(PictureString picture, PictureString text) const {
    return PictureToDayNumber(picture, text, defaults_);
  }

  // Year first, then month. There is no default day: a picture without one reads as day 1.
  const DateDefaults defaults_{1995, 6};
};

DayNumber Date(std::int16_t day, std::int16_t month, std::int16_t year) {
  return PartsToDayNumber(day, month, year);
}

// A valid date fills one run per part, so the second "mm" in "mm-dd-yy mm" stays as text. BadDate
// instead blanks each d, m and y in either case, which also takes the drive letter of "D:mmdd.LOG"
// and the "Y" of "Year". With a valid date that "D" survives because the lower-case run "dd" is
// preferred.
TEST_F(PictureTest, DayNumberToPictureExamples) {
  const struct {
    std::string_view picture;
    DayNumber date;
    std::string_view result;
  } cases[] = {
      {"mm-dd-yy", Date(15, 1, 1995), "01-15-95"},
      {"mm-dd-yy", Date(5, 3, 2001), "03-05-01"},
      {"mm-dd-yy", BadDate, "  -  -  "},
      {"MM/DD/YY", Date(15, 1, 1995), " 1/15/95"},
      {"mm-dd-yyyy", Date(15, 1, 1995), "01-15-1995"},
      {"Mm/dd", Date(5, 1, 1995), " 1/05"},
      {"d/m/y", Date(25, 12, 1995), "5/2/5"},
      {"mm-dd-yy mm", Date(15, 1, 1995), "01-15-95 mm"},
      {"mm-dd-yy mm", BadDate, "  -  -     "},
      {"LGmmddyy.LOG", Date(15, 1, 1995), "LG011595.LOG"},
      {"D:mmdd.LOG", Date(15, 1, 1995), "D:0115.LOG"},
      {"D:mmdd.LOG", BadDate, " :    .LOG"},
      // Each letter alone, among literal text, and the empty picture.
      {"m", Date(5, 11, 1995), "1"},
      {"dd", Date(5, 11, 1995), "05"},
      {"yyyyyy", Date(5, 11, 1995), "001995"},
      {"[YYYYYY]", Date(5, 11, 1995), "[  1995]"},
      {"", Date(5, 11, 1995), ""},
      {"", BadDate, ""},
      {"CALLER.LOG", Date(5, 11, 1995), "CALLER.LOG"},
      {"Log of dd", Date(5, 11, 1995), "Log of 05"},
      {"Year yy", BadDate, " ear   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumberToPicture(c.picture, c.date).View(), c.result)
        << "'" << c.picture << "' " << c.date;
  }
}

// A field narrower than its value keeps the rightmost digits, so hour 12 in "h" shows as 2.
TEST_F(PictureTest, SecondsToPictureExamples) {
  const struct {
    std::string_view picture;
    std::uint8_t hours, minutes, seconds;
    std::string_view result;
  } cases[] = {
      {"hh:mm", 14, 5, 9, "14:05"},
      {"hh:mm", 9, 5, 0, "09:05"},
      {"HH:MM:SS", 9, 5, 3, " 9: 5: 3"},
      {"h:mm", 12, 30, 0, "2:30"},
      {"ss", 0, 0, 7, "07"},
      {"hh:mm:ss", 23, 59, 59, "23:59:59"},
      {"hh:mm", 0, 0, 0, "00:00"},
      // The first lower-case "m" takes the minutes, even inside a word.
      {"Time hh.mm.ss", 9, 5, 3, "Ti5e 09.mm.03"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecondsToPicture(c.picture, PartsToSeconds(c.hours, c.minutes, c.seconds)).View(),
              c.result)
        << "'" << c.picture << "'";
  }
}

// The seconds are given directly because PartsToSeconds would wrap 25 hours to 3600.
TEST_F(PictureTest, SecondsToPictureKeepsHoursBeyondTheDay) {
  EXPECT_EQ(SecondsToPicture("hh:mm", 90000).View(), "25:00");
}

// A field missing from the picture takes its default, but a field that is present and unreadable
// makes the whole date BadDate: "mm/yy" reads as the first of the month, while "01-15-  " fails.
// Two-digit years are widened before the date is checked, so 02-29-00 is valid (2000) and 02-29-69
// is not (1969).
TEST_F(PictureTest, PictureToDayNumberExamples) {
  const struct {
    std::string_view picture;
    std::string_view text;
    DayNumber result;
  } cases[] = {
      {"mm-dd-yy", "01-15-95", 144285},
      {"mm-dd-yy", " 1/15/95", Date(15, 1, 1995)},
      {"mm-dd-yy", "12-31-99", Date(31, 12, 1999)},
      {"mm-dd-yy", "01-01-00", Date(1, 1, 2000)},
      {"mm-dd-yy", "02-29-00", Date(29, 2, 2000)},
      {"mm-dd-yy", "12-25-26", Date(25, 12, 2026)},
      {"mm-dd-yy", "12-31-68", Date(31, 12, 2068)},
      {"mm-dd-yy", "01-01-69", Date(1, 1, 1969)},
      {"mm-dd-yy", "02-29-69", BadDate},
      {"mm-dd-yy", "13-01-95", BadDate},
      {"mm-dd-yy", "  -15-95", BadDate},
      {"mm-dd-yy", "01-15-9x", BadDate},
      {"mm-dd-yy", "01-15-9", Date(1, 6, 1995)},
      {"mm/yy", "03/95", Date(1, 3, 1995)},
      {"dd", "15", Date(15, 6, 1995)},
      {"MM/mm", "01/02", Date(1, 1, 1995)},
      // Full years, upper-case pictures and a date from the log's own lines.
      {"mm-dd-yyyy", "02-29-2000", Date(29, 2, 2000)},
      {"DD.MM.YYYY", "31.12.3999", LatestDayNumber},
      {"DD.MM.YYYY", "01.01.4000", BadDate},
      {"DD.MM.YYYY", "31.12.1599", BadDate},
      {"mm-dd-yy", "00-15-95", BadDate},
      {"mm-dd-yy", "01-00-95", BadDate},
      {"mm-dd-yy", "-1-15-95", BadDate},
      {"mm-dd-yy", "01-15-  ", BadDate},
      {"mm-dd-yy", "1 -1 -95", Date(1, 1, 1995)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.picture, c.text), c.result) << "'" << c.picture << "' '" << c.text << "'";
  }
}

// A length mismatch is not reported as BadDate. The result is an ordinary valid date, 1 June 1995
// here, so a caller cannot recognise a mistyped length from it. The pair of empty texts gets there
// differently: the lengths agree, but there is no field to read.
TEST_F(PictureTest, TextOfAnotherLengthReadsAsTheFirstOfTheDefaultMonth) {
  const struct {
    std::string_view picture;
    std::string_view text;
  } cases[] = {
      {"mm-dd-yy", "01-15-9"}, {"mm-dd-yy", ""}, {"mm-dd-yy", "01-15-955"}, {"", ""},
      {"", "01-15-95"},        {"mm", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.picture, c.text), Date(1, 6, 1995))
        << "'" << c.picture << "' '" << c.text << "'";
  }
}

// The parts are handed out even when the result is false: 02-30-95 still gives 30, 2 and 95, and
// an unreadable part gives -1. A two-digit year stays as typed, 95 and not 1995, so a caller that
// needs the full year must widen it.
TEST_F(PictureTest, PictureToPartsHandsOutWhatWasRead) {
  const struct {
    std::string_view picture;
    std::string_view text;
    bool valid;
    std::int16_t day, month, year;
  } cases[] = {
      {"mm-dd-yy", "01-15-95", true, 15, 1, 95},
      {"mm-dd-yyyy", "01-15-1995", true, 15, 1, 1995},
      {"mm-dd-yy", "01-15-9x", false, 15, 1, -1},
      {"mm-dd-yy", "  -  -  ", false, -1, -1, -1},
      {"mm-dd-yy", "02-30-95", false, 30, 2, 95},
      {"dd", "15", true, 15, 6, 1995},
      {"", "", true, 1, 6, 1995},
  };
  for (const auto& c : cases) {
    std::int16_t day = 0, month = 0, year = 0;
    EXPECT_EQ(PictureToParts(c.picture, c.text, defaults_, day, month, year), c.valid) << c.text;
    EXPECT_EQ(day, c.day) << c.text;
    EXPECT_EQ(month, c.month) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
  }
}

TEST_F(PictureTest, ReadPictureField) {
  // The two markers differ from each other and from the readable values in the table, so a row
  // shows whether a field was unreadable or absent.
  constexpr std::int16_t kBad = -7;
  constexpr std::int16_t kDefault = -9;
  const struct {
    std::string_view picture;
    std::string_view text;
    char letter;
    std::int16_t value;
  } cases[] = {
      // Blanks inside a field are dropped; a field of blanks only is unreadable.
      {"mm", " 1", 'm', 1},
      {"mm", "1 ", 'm', 1},
      {"mmm", "1 2", 'm', 12},
      {"mm", "  ", 'm', kBad},
      // Digits with an optional sign, and nothing else.
      {"mm", "07", 'm', 7},
      {"mm", "+5", 'm', 5},
      {"mm", "-5", 'm', -5},
      {"mm", "- ", 'm', kBad},
      {"mm", "+-", 'm', kBad},
      {"mm", "5-", 'm', kBad},
      {"mm", "1x", 'm', kBad},
      {"mm", "0x", 'm', kBad},
      // The signed 16-bit range; beyond it a field is unreadable.
      {"xxxxx", "32767", 'x', 32767},
      {"xxxxxx", "-32768", 'x', -32768},
      {"xxxxx", "32768", 'x', kBad},
      {"xxxxxx", "-32769", 'x', kBad},
      {"xxxxxxxxxxxxxxxxxxxx", "00000000000000000042", 'x', 42},
      {"xxxxxxxxxxxxxxxxxxxx", "99999999999999999999", 'x', kBad},
      // Which run is read: the earliest, in either case; the letter's case does not matter.
      {"MM/mm", "01/02", 'm', 1},
      {"mm/MM", "01/02", 'M', 1},
      {"Mm", "12", 'm', 12},
      {"dd mm dd", "01 02 03", 'd', 1},
      // The text outside the field is not examined.
      {"mm-dd", "xx/15", 'd', 15},
      // No field, or a text of another length: the default.
      {"dd", "15", 'm', kDefault},
      {"", "", 'm', kDefault},
      {"mm", "1", 'm', kDefault},
      {"mm", "123", 'm', kDefault},
  };
  for (const auto& c : cases) {
    // A start value that no row expects reveals a call that stores nothing.
    std::int16_t value = 1234;
    ReadPictureField(c.picture, c.text, c.letter, value, kBad, kDefault);
    EXPECT_EQ(value, c.value) << "'" << c.picture << "' '" << c.text << "' " << c.letter;
  }
}

// The value is aligned to the right, and each position left over is filled by its own case: "dDdD"
// with 5 gives "0", blank, "0", "5". The filling goes in front of a minus sign, hence "00-5", and
// a narrow field can lose the sign altogether, as -32768 does in "yyyy".
TEST_F(PictureTest, WritePictureField) {
  const struct {
    std::string_view picture;
    char letter;
    std::int16_t value;
    std::string_view result;
  } cases[] = {
      // Leading positions: "0" for lower case, a blank for upper case, position by position.
      {"dd", 'd', 5, "05"},
      {"DD", 'd', 5, " 5"},
      {"Dd", 'd', 5, " 5"},
      {"dD", 'd', 5, "05"},
      {"dDdD", 'd', 5, "0 05"},
      {"dd", 'D', 5, "05"},
      // Which run: the first lower-case one, else the first upper-case one.
      {"DD dd", 'd', 7, "DD 07"},
      {"DD-DD", 'd', 7, " 7-DD"},
      {"dd-dd", 'd', 7, "07-dd"},
      {"xyz", 'd', 7, "xyz"},
      {"", 'd', 7, ""},
      // A narrow field keeps the rightmost characters; negative values keep their sign.
      {"d", 'd', 25, "5"},
      {"yy", 'y', 1995, "95"},
      {"dddd", 'd', -5, "00-5"},
      {"DDDD", 'd', -5, "  -5"},
      {"yyyy", 'y', -32768, "2768"},
      {"yyyyyy", 'y', -32768, "-32768"},
      {"dddddddddddddddddddd", 'd', 1, "00000000000000000001"},
      // Literal neighbours stay.
      {"Ymd", 'm', 3, "Y3d"},
      {"hh:mm", 'm', 5, "hh:05"},
      {"(mm)", 'm', 12, "(12)"},
  };
  for (const auto& c : cases) {
    // The field is written in place, so each row works on a copy of its picture.
    PictureString picture = c.picture;
    WritePictureField(picture, c.letter, c.value);
    EXPECT_EQ(picture.View(), c.result) << "'" << c.picture << "' " << c.letter << c.value;
  }
}

// Every occurrence changes, not just one run, and case is ignored, so "MOVE.mm" loses its leading
// "M" as well.
TEST_F(PictureTest, ReplacePictureLetter) {
  const struct {
    std::string_view picture;
    char letter;
    char replacement;
    std::string_view result;
  } cases[] = {
      {"Mm-mM", 'm', 'x', "xx-xx"}, {"mm", 'M', '-', "--"}, {"abc", 'z', '_', "abc"},
      {"1-2-3", '-', '/', "1/2/3"}, {"", 'm', ' ', ""},     {"MOVE.mm", 'm', ' ', " OVE.  "},
  };
  for (const auto& c : cases) {
    PictureString picture = c.picture;
    ReplacePictureLetter(picture, c.letter, c.replacement);
    EXPECT_EQ(picture.View(), c.result) << "'" << c.picture << "' " << c.letter;
  }
}

// The arguments are day, month, year. The year is widened before it is written, so 95 fills "yyyy"
// as 1995, while "yy" keeps the last two digits.
TEST_F(PictureTest, PartsToPictureWidensTwoDigitYears) {
  EXPECT_EQ(PartsToPicture("yyyy", 1, 1, 95).View(), "1995");
  EXPECT_EQ(PartsToPicture("yy", 1, 1, 95).View(), "95");
  EXPECT_EQ(PartsToPicture("yyyy", 1, 1, 0).View(), "2000");
  EXPECT_EQ(PartsToPicture("yyyy", 1, 1, 68).View(), "2068");
  EXPECT_EQ(PartsToPicture("yyyy", 1, 1, 69).View(), "1969");
  EXPECT_EQ(PartsToPicture("LIByyyymmdd.LOG", 25, 12, 26).View(), "LIB20261225.LOG");
  EXPECT_EQ(PartsToPicture("dd.mm.yyyy", 5, 3, 2001).View(), "05.03.2001");
}

// A field beyond the cut disappears, like the "ss" after 20 characters of the time picture. In the
// reading case the picture has 22 characters and the text 21; cut to 20 each they agree, and
// without the cut the mismatch would give the default date.
TEST_F(PictureTest, LongPicturesAreCutToTwentyCharacters) {
  constexpr std::string_view kPicture = "mm-dd-yyyy 0123456789ABCD";  // 25 characters
  // Guards the premise: a picture of 20 characters or fewer would not be cut at all.
  ASSERT_EQ(kPicture.size(), 25u);
  EXPECT_EQ(DayNumberToPicture(kPicture, Date(15, 1, 1995)).View(), "01-15-1995 012345678");
  EXPECT_EQ(DayNumberToPicture(kPicture, BadDate).View(), "  -  -     012345678");
  EXPECT_EQ(PartsToPicture(kPicture, 15, 1, 95).View(), "01-15-1995 012345678");
  EXPECT_EQ(SecondsToPicture("hh:mm ..............ss", 50709).View(), "14:05 ..............");
  // Both are cut before their lengths are compared, and the field past the cut is never read.
  EXPECT_EQ(Read("mm-dd-yy            dd", "01-15-95            3"), Date(15, 1, 1995));
}

// Formatting and reading back agree for every day of the calendar, and for every day from 1969
// to 2068 through the log's own two-digit picture.
TEST_F(PictureTest, EveryDayReadsBackThroughItsPicture) {
  for (DayNumber number = 0; number <= LatestDayNumber; ++number) {
    const PictureString text = DayNumberToPicture("dd.mm.yyyy", number);
    if (Read("dd.mm.yyyy", text) != number) FAIL() << text.View();
  }
  // These 100 years are the span that two-digit years can name without ambiguity. One day earlier,
  // 12-31-68 would read back as 2068 instead of 1968.
  for (DayNumber number = Date(1, 1, 1969); number <= Date(31, 12, 2068); ++number) {
    const PictureString text = DayNumberToPicture("mm-dd-yy", number);
    if (Read("mm-dd-yy", text) != number) FAIL() << text.View();
  }
}

}  // namespace
}  // namespace zavo::datetime
