// Calendar core: dates as one day count, the calendar rules, and times of day as seconds.
//
// A DayNumber counts days from 1 January 1600 (day 0) to 31 December 3999 (LatestDayNumber) in
// the Gregorian calendar, so the date N days before a given one is simply its DayNumber minus N.
// Every operation that takes a year accepts a two-digit year and widens it with ExpandYear, so
// 69..99 mean 1969..1999 and 00..68 mean 2000..2068 (the POSIX rule for "%y"). Nothing here reports
// an error: an impossible date becomes BadDate, and BadDate splits into the parts 0, 0, 0.
//
// Part widths are those of the log's own arithmetic: date parts are signed 16-bit, time parts
// unsigned 8-bit, so an out-of-range hour count wraps at 256.
#ifndef ZAVO_DATETIME_CALENDAR_H_
#define ZAVO_DATETIME_CALENDAR_H_

#include <cstdint>

#include "dos/platform.h"

namespace zavo::datetime {

// Days since 1 January 1600.
using DayNumber = std::int32_t;
inline constexpr DayNumber BadDate = -1;
inline constexpr DayNumber LatestDayNumber = 876581;  // 31 December 3999

// Seconds since midnight, 0..86399.
using DaySeconds = std::int32_t;

// A year below 100 (taken as unsigned 16-bit) widened by the POSIX rule for "%y": 69..99 plus
// 1900, 0..68 plus 2000 (no caller log predates 1969, and a BBS running today writes "12-25-26").
// Any other year, negative ones included, unchanged.
std::int16_t ExpandYear(std::int16_t year);

// Gregorian leap-year rule on the year as given (not widened): 1600 and 2000 are leap years,
// 1700, 1800 and 1900 are not.
bool YearIsLeap(std::int16_t year);

// Days in the month (28..31) of the widened year; 0 for a month outside 1..12.
std::int16_t MonthLength(std::int16_t month, std::int16_t year);

// True when the parts, with the year widened, name a day from 1 January 1600 to 31 December
// 3999.
bool DateIsValid(std::int16_t day, std::int16_t month, std::int16_t year);

// The DayNumber of a date (year widened first), or BadDate when the parts are no valid date.
DayNumber PartsToDayNumber(std::int16_t day, std::int16_t month, std::int16_t year);

// Splits a DayNumber into its date. BadDate gives 0, 0, 0. Other values below 0 count as days
// of January 1600 (so they give a day below 1); values above LatestDayNumber continue the
// calendar (876582 gives 1 January 4000). Either way DateIsValid rejects the result.
void DayNumberToParts(DayNumber number, std::int16_t& day, std::int16_t& month, std::int16_t& year);

// Today's DayNumber from the clock's date; BadDate when the clock's year is outside 1600..3999.
DayNumber TodayNumber(dos::Clock& clock);

// The clock's time of day in whole seconds (hundredths dropped).
DaySeconds NowSeconds(dos::Clock& clock);

// (hours mod 24) * 3600 + minutes * 60 + seconds, mod 86400. Minutes and seconds are not
// reduced first, so (0, 90, 0) is 5400.
DaySeconds PartsToSeconds(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds);

// Splits seconds since midnight. The hours are not reduced modulo 24 (90000 gives 25, 0, 0) and
// are kept in 8 bits; minutes and seconds come from what remains after whole hours.
void SecondsToParts(DaySeconds time, std::uint8_t& hours, std::uint8_t& minutes,
                    std::uint8_t& seconds);

// The year and month that reading a date text takes when the text holds none: the clock's at
// the start of a run (1980 and 1 until a run has read its clock). Nothing refreshes them during
// a run, so a run keeps the month it started in.
struct DateDefaults {
  std::uint16_t year = 1980;
  std::uint8_t month = 1;
};

// The clock's year and month as DateDefaults.
DateDefaults DateDefaultsFrom(dos::Clock& clock);

}  // namespace zavo::datetime

#endif  // ZAVO_DATETIME_CALENDAR_H_
