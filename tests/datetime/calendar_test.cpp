/*
 * Checks the conversions between dates and day numbers, where 0 is 1 January 1600, and between
 * clock times and seconds since midnight. Tables hold the edge cases, while two loops walk the
 * whole calendar and the whole day, feeding the result of one conversion into its inverse. The
 * tests that need a current date take it from a FixedClock, so no result depends on when they run.
 */
#include "datetime/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "datetime/fixed_clock.h"

namespace zavo::datetime {
namespace {

// One row serves both directions: parts to number and number to parts. Rows with a two-digit year
// fit only the first, since the way back gives the full year.
struct DateCase {
  std::int16_t day;
  std::int16_t month;
  std::int16_t year;
  DayNumber number;
};

// Numbers follow from counting: 29 February 1600 is 31 January days plus 28, so 59, and 1 January
// 2000 is one full 400-year cycle, 146097 days. Years 0..99 are widened first, so 69 means 1969
// and 68 means 2068, whereas 100 is taken as given and lies before 1600. A bad part gives BadDate;
// it does not roll over into the next month.
TEST(CalendarTest, PartsToDayNumberAtTheEdges) {
  const DateCase cases[] = {
      {1, 1, 1600, 0},         {31, 1, 1600, 30},      {1, 2, 1600, 31},
      {29, 2, 1600, 59},       {1, 3, 1600, 60},       {31, 12, 3999, LatestDayNumber},
      {1, 1, 1900, 109573},    {15, 1, 1995, 144285},  {1, 1, 2000, 146097},
      {15, 1, 95, 144285},     {1, 1, 0, 146097},      {31, 12, 99, 146096},
      {29, 2, 2000, 146156},   {28, 2, 1700, 36583},   {1, 3, 1700, 36584},
      {29, 2, 0, 146156},      {29, 2, 1900, BadDate}, {29, 2, 1700, BadDate},
      {1, 1, 69, 134775},      {31, 12, 68, 171299},   {25, 12, 26, 155952},
      {31, 12, 1599, BadDate}, {1, 1, 4000, BadDate},  {0, 1, 1995, BadDate},
      {32, 1, 1995, BadDate},  {31, 4, 1995, BadDate}, {1, 13, 1995, BadDate},
      {1, 0, 1995, BadDate},   {-1, 1, 1995, BadDate}, {1, -1, 1995, BadDate},
      {1, 1, -1, BadDate},     {1, 1, 100, BadDate},   {1, 1, 32767, BadDate},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(PartsToDayNumber(c.day, c.month, c.year), c.number)
        << c.day << "." << c.month << "." << c.year;
  }
}

TEST(CalendarTest, DayNumberToPartsAtTheEdges) {
  const DateCase cases[] = {
      {0, 0, 0, BadDate},
      {1, 1, 1600, 0},
      {31, 1, 1600, 30},
      {1, 2, 1600, 31},
      {29, 2, 1600, 59},
      {1, 3, 1600, 60},
      {1, 1, 1900, 109573},
      {15, 1, 1995, 144285},
      {1, 1, 2000, 146097},
      {31, 12, 3999, LatestDayNumber},
      {1, 1, 4000, LatestDayNumber + 1},
      // Negative numbers other than BadDate count back from 1 January 1600 as January days.
      {-1, 1, 1600, -2},
  };
  for (const DateCase& c : cases) {
    // No row expects 99, so a part that the call leaves unwritten shows up, also for BadDate,
    // which must store three zeros.
    std::int16_t day = 99, month = 99, year = 99;
    DayNumberToParts(c.number, day, month, year);
    EXPECT_EQ(day, c.day) << c.number;
    EXPECT_EQ(month, c.month) << c.number;
    EXPECT_EQ(year, c.year) << c.number;
  }
}

// DayNumberToParts does not refuse a number outside the calendar; it hands out parts that
// DateIsValid rejects, such as 1.1.4000 for the day after the last.
TEST(CalendarTest, DaysBeyondTheCalendarAreNoValidDates) {
  // A braced list needs one element type, hence the negative values spelled as DayNumber.
  for (const DayNumber number : {DayNumber{-2}, DayNumber{-1000}, LatestDayNumber + 1}) {
    std::int16_t day = 0, month = 0, year = 0;
    DayNumberToParts(number, day, month, year);
    EXPECT_FALSE(DateIsValid(day, month, year)) << number;
  }
}

// Every day of the calendar against the proleptic Gregorian calendar of <chrono>, and back.
TEST(CalendarTest, EveryDayAgreesWithChronoAndConvertsBack) {
  using namespace std::chrono;
  const sys_days day_zero = sys_days{year{1600} / January / 1};
  // Both ends are included: 2400 years, or 876582 days.
  for (DayNumber number = 0; number <= LatestDayNumber; ++number) {
    const year_month_day expected{day_zero + days{number}};
    std::int16_t day = 0, month = 0, year_part = 0;
    DayNumberToParts(number, day, month, year_part);
    // The chrono day and month convert explicitly to unsigned, so a second cast brings them to int
    // for a comparison of like signs.
    if (day != static_cast<int>(static_cast<unsigned>(expected.day())) ||
        month != static_cast<int>(static_cast<unsigned>(expected.month())) ||
        year_part != static_cast<int>(expected.year())) {
      // FAIL leaves the test at the first wrong day, which keeps one error from being reported for
      // thousands of days.
      FAIL() << number << " gave " << day << "." << month << "." << year_part;
    }
    if (PartsToDayNumber(day, month, year_part) != number) FAIL() << number << " did not return";
  }
}

// 0..68 gain 2000 and 69..99 gain 1900; everything else, negative years included, passes through
// unchanged.
TEST(CalendarTest, ExpandYearWidensOnlyTwoDigitYears) {
  const std::int16_t cases[][2] = {
      {0, 2000},    {1, 2001},  {26, 2026},       {68, 2068},   {69, 1969},
      {95, 1995},   {99, 1999}, {100, 100},       {1600, 1600}, {1995, 1995},
      {3999, 3999}, {-1, -1},   {-32768, -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandYear(c[0]), c[1]) << c[0];
}

TEST(CalendarTest, YearIsLeapDoesNotWiden) {
  const struct {
    std::int16_t year;
    bool leap;
  } cases[] = {
      {1600, true},  {2000, true},  {1996, true},  {96, true}, {4, true},
      {1700, false}, {1800, false}, {1900, false}, {0, true},  {1995, false},
      {2100, false}, {2400, true},  {3999, false}, {-4, true},
  };
  // The rule on 0 as given: divisible by 400, so leap. Callers that mean 2000 widen it first.
  for (const auto& c : cases) EXPECT_EQ(YearIsLeap(c.year), c.leap) << c.year;
}

// A month outside 1..12 has length 0, so no day can fit in it.
TEST(CalendarTest, MonthLength) {
  const struct {
    std::int16_t month;
    std::int16_t year;
    std::int16_t length;
  } cases[] = {
      {1, 1995, 31}, {2, 1995, 28}, {3, 1995, 31}, {4, 1995, 30},  {5, 1995, 31},  {6, 1995, 30},
      {7, 1995, 31}, {8, 1995, 31}, {9, 1995, 30}, {10, 1995, 31}, {11, 1995, 30}, {12, 1995, 31},
      {2, 1996, 29}, {2, 96, 29},   {2, 0, 29},    {2, 1900, 28},  {2, 2000, 29},  {2, 1600, 29},
      {0, 1995, 0},  {13, 1995, 0}, {-1, 1995, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MonthLength(c.month, c.year), c.length) << c.month << "/" << c.year;
  }
}

// The total wraps at 86400: 23:255:255 is 82800 + 15300 + 255 = 98355, which leaves 11955. Minutes
// and seconds above 59 carry over and are not refused.
TEST(CalendarTest, PartsToSeconds) {
  const struct {
    std::uint8_t hours, minutes, seconds;
    DaySeconds result;
  } cases[] = {
      {0, 0, 0, 0},   {14, 5, 9, 50709},     {23, 59, 59, 86399},
      {24, 0, 0, 0},  {25, 0, 0, 3600},      {0, 90, 0, 5400},
      {0, 0, 90, 90}, {23, 255, 255, 11955}, {255, 0, 0, 54000},
  };
  for (const auto& c : cases) {
    // The unary plus in the message widens the 8-bit parts to int; a stream would print them as
    // characters.
    EXPECT_EQ(PartsToSeconds(c.hours, c.minutes, c.seconds), c.result)
        << +c.hours << ":" << +c.minutes << ":" << +c.seconds;
  }
}

// Unlike PartsToSeconds, this direction does not wrap at a day: 90000 seconds give hour 25.
TEST(CalendarTest, SecondsToParts) {
  const struct {
    DaySeconds time;
    std::uint8_t hours, minutes, seconds;
  } cases[] = {
      {0, 0, 0, 0},
      {50709, 14, 5, 9},
      {86399, 23, 59, 59},
      {90000, 25, 0, 0},
      {3599, 0, 59, 59},
      {3600, 1, 0, 0},
      // 256 hours and more wrap in the 8-bit hour; minutes and seconds stay right.
      {256 * 3600 + 61, 0, 1, 1},
  };
  for (const auto& c : cases) {
    std::uint8_t hours = 99, minutes = 99, seconds = 99;
    SecondsToParts(c.time, hours, minutes, seconds);
    EXPECT_EQ(hours, c.hours) << c.time;
    EXPECT_EQ(minutes, c.minutes) << c.time;
    EXPECT_EQ(seconds, c.seconds) << c.time;
  }
}

TEST(CalendarTest, EverySecondOfTheDayConvertsBack) {
  for (DaySeconds time = 0; time < 86400; ++time) {
    std::uint8_t hours = 0, minutes = 0, seconds = 0;
    SecondsToParts(time, hours, minutes, seconds);
    if (PartsToSeconds(hours, minutes, seconds) != time) FAIL() << time;
  }
}

// The clock's year is not widened, so 95 is BadDate here although PartsToDayNumber reads it as
// 1995. The value 65537 becomes 1 when cut to 16 bits, so the range must be checked before
// narrowing; otherwise these rows would pass for January or for day 1.
TEST(CalendarTest, TodayNumberReadsTheClockDate) {
  const struct {
    int year, month, day;
    DayNumber number;
  } cases[] = {
      {1995, 1, 15, 144285},   {1600, 1, 1, 0},           {3999, 12, 31, LatestDayNumber},
      {1599, 12, 31, BadDate}, {4000, 1, 1, BadDate},     {95, 1, 15, BadDate},
      {1995, 2, 30, BadDate},  {1995, 65537, 1, BadDate}, {1995, 1, 65537, BadDate},
  };
  for (const auto& c : cases) {
    FixedClock clock = ClockOn(c.year, c.month, c.day);
    EXPECT_EQ(TodayNumber(clock), c.number) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(CalendarTest, NowSecondsDropsTheHundredths) {
  dos::SystemDateTime now;
  now.hours = 14;
  now.minutes = 5;
  now.seconds = 9;
  now.hundredths = 99;
  FixedClock clock(now);
  // 14 * 3600 + 5 * 60 + 9 = 50709; the 99 hundredths do not round it up.
  EXPECT_EQ(NowSeconds(clock), 50709);
}

TEST(CalendarTest, DateDefaultsAreTheClocksYearAndMonth) {
  FixedClock clock = ClockOn(2024, 2, 29);
  const DateDefaults defaults = DateDefaultsFrom(clock);
  EXPECT_EQ(defaults.year, 2024);
  EXPECT_EQ(defaults.month, 2);
  FixedClock other = ClockOn(1995, 6, 1);
  const DateDefaults later = DateDefaultsFrom(other);
  EXPECT_EQ(later.year, 1995);
  EXPECT_EQ(later.month, 6);
  // Without a clock the defaults are January 1980.
  const DateDefaults before_any_clock;
  EXPECT_EQ(before_any_clock.year, 1980);
  EXPECT_EQ(before_any_clock.month, 1);
}

}  // namespace
}  // namespace zavo::datetime
