// Date and time pictures: formatting a date or a time of day through a short pattern such as
// "mm-dd-yy" or "hh:mm", and reading a date text laid out like a pattern.
//
// The picture language
// --------------------
// A picture is at most 20 characters; every operation cuts its picture (and, when reading, the
// text) to the first 20 characters before anything else. A run of consecutive positions holding
// the same field letter is a field; every other character is literal and is copied unchanged.
//
//   date letters   m  month (1..12)     d  day (1..31)     y  year (full: 1995, 2001)
//   time letters   h  hours (0..23)     m  minutes         s  seconds
//
// Case: a field letter counts in either case ("MM" is the month field too), and a run may mix
// cases. Only a..z and A..Z pair up; every other character is its own upper case.
//
// Formatting replaces characters one for one, so the result has the (cut) picture's length.
// The number is written right-aligned into the field. Each position left of the number gets
// "0" when it holds a lower-case letter and a blank when it holds an upper-case one:
// "mm" -> "01", "MM" -> " 1", "Mm" -> " 1". A field narrower than the number keeps the
// rightmost digits: "yy" -> "95", a single "h" of 12 -> "2". Only one run of each letter is
// filled, the first lower-case run, or when there is none, the first upper-case run; any other
// run stays as letters ("mm-dd-yy mm" -> "01-15-95 mm"). The year is always written in full
// before the field cuts it. Formatting BadDate instead blanks every m, d and y of the picture in
// either case and in every run, literal letters of a file name included ("D:mmdd.LOG" ->
// " :    .LOG").
//
// Reading takes each field from the earliest run of its letter, in either case. Under that run
// the text's blanks are dropped and the rest must be decimal digits with an optional leading
// "+" or "-" that fit a signed 16-bit number; anything else, also a run of blanks only, reads as
// the bad value -1, which no date accepts. Text outside the fields is not looked at, so the
// separators need not match. A missing field takes its default: the day 1, and the month and
// year of the DateDefaults given. When the text's length differs from the picture's, every field
// takes its default. A two-digit year means 1969..1999 for 69..99 and 2000..2068 for 00..68.
//
// Nothing here allocates: pictures and results are PictureString values held inline.
#ifndef ZAVO_DATETIME_PICTURE_H_
#define ZAVO_DATETIME_PICTURE_H_

#include <cstdint>

#include "datetime/calendar.h"
#include "text/short_string.h"

namespace zavo::datetime {

// A picture, a date text to read or a formatted result; longer values are cut to 20.
using PictureString = ShortString<20>;

// The DayNumber of a date text read through a picture, or BadDate when the fields read do not
// form a valid date.
DayNumber PictureToDayNumber(PictureString picture, PictureString text,
                             const DateDefaults& defaults);

// Reads the day, month and year of a date text through a picture. True when they form a valid
// date. The parts are handed out as read in either case: a two-digit year stays two-digit, an
// unreadable field is -1.
bool PictureToParts(PictureString picture, PictureString text, const DateDefaults& defaults,
                    std::int16_t& day, std::int16_t& month, std::int16_t& year);

// Formats a DayNumber; BadDate blanks every date letter of the picture.
PictureString DayNumberToPicture(PictureString picture, DayNumber number);

// Formats a date given as parts, the year widened first (95 through "yyyy" is "1995"). The
// month is written first, then the day, then the year.
PictureString PartsToPicture(PictureString picture, std::int16_t day, std::int16_t month,
                             std::int16_t year);

// Formats a time of day: hours (24-hour form) at "h", then minutes at "m", then seconds at "s".
PictureString SecondsToPicture(PictureString picture, DaySeconds time);

// Reads the number under the earliest run of `letter` (either case) into `value`. `value` is
// `default_value` when the picture has no such letter or the text's length differs from the
// picture's, and `bad` when the characters under the run are not a signed 16-bit decimal number.
void ReadPictureField(const PictureString& picture, const PictureString& text, char letter,
                      std::int16_t& value, std::int16_t bad, std::int16_t default_value);

// Writes `value` into one run of `letter`: the first lower-case run, else the first upper-case
// run, else nothing. A negative value is written with its minus sign.
void WritePictureField(PictureString& picture, char letter, std::int16_t value);

// Replaces every occurrence of `letter`, in either case, by `replacement`.
void ReplacePictureLetter(PictureString& picture, char letter, char replacement);

}  // namespace zavo::datetime

#endif  // ZAVO_DATETIME_PICTURE_H_
