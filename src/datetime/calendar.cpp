// Day numbers follow the classic day-count conversion (ACM Algorithm 199), counted from
// 1 March 1600 so that leap days fall at the end of each counted year; January and February
// 1600, which precede that start, are counted directly.
#include "datetime/calendar.h"

#include <cstdint>
#include <limits>

namespace zavo::datetime {
namespace {

constexpr std::int16_t kFirstYear = 1600;
constexpr std::int16_t kLastYear = 3999;
// The two-digit years from here to 99 are of the 1900s, those below it of the 2000s.
constexpr std::int16_t kFirstTwoDigitYearOf1900s = 69;
constexpr DayNumber kDaysInFourCenturies = 146097;
constexpr DayNumber kDaysInFourYears = 1461;
// 29 February 1600, the last day before the counted years begin on 1 March.
constexpr DayNumber kLeapDay1600 = 59;
constexpr std::int16_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr DaySeconds kSecondsPerDay = 86400;

// A clock field as a date part; a value that no part can hold becomes an invalid part.
std::int16_t ClockDatePart(int value) {
  return value >= 0 && value <= std::numeric_limits<std::int16_t>::max()
             ? static_cast<std::int16_t>(value)
             : std::int16_t{-1};
}

}  // namespace

std::int16_t ExpandYear(std::int16_t year) {
  if (static_cast<std::uint16_t>(year) >= 100) return year;
  return static_cast<std::int16_t>(year < kFirstTwoDigitYearOf1900s ? year + 2000 : year + 1900);
}

bool YearIsLeap(std::int16_t year) {
  if (year % 4 != 0) return false;
  if (year % 100 != 0) return true;
  return year % 400 == 0;
}

std::int16_t MonthLength(std::int16_t month, std::int16_t year) {
  if (month < 1 || month > 12) return 0;
  if (month == 2 && YearIsLeap(ExpandYear(year))) return 29;
  return kMonthLengths[month - 1];
}

bool DateIsValid(std::int16_t day, std::int16_t month, std::int16_t year) {
  year = ExpandYear(year);
  if (day < 1 || year < kFirstYear || year > kLastYear || month < 1 || month > 12) return false;
  return day <= MonthLength(month, year);
}

DayNumber PartsToDayNumber(std::int16_t day, std::int16_t month, std::int16_t year) {
  year = ExpandYear(year);
  if (!DateIsValid(day, month, year)) return BadDate;
  if (year == kFirstYear && month == 1) return day - 1;
  if (year == kFirstYear && month == 2) return day + 30;
  // Years counted from 1 March: January and February belong to the year before.
  const DayNumber m = month >= 3 ? month - 3 : month + 9;
  const DayNumber y = month >= 3 ? year - kFirstYear : year - kFirstYear - 1;
  return day + ((y % 100) * kDaysInFourYears) / 4 + ((y / 100) * kDaysInFourCenturies) / 4 +
         (153 * m + 2) / 5 + kLeapDay1600;
}

void DayNumberToParts(DayNumber number, std::int16_t& day, std::int16_t& month,
                      std::int16_t& year) {
  if (number == BadDate) {
    day = month = year = 0;
    return;
  }
  if (number <= kLeapDay1600) {
    year = kFirstYear;
    month = number <= 30 ? 1 : 2;
    day = static_cast<std::int16_t>(number <= 30 ? number + 1 : number - 30);
    return;
  }
  // 64 bits so that day numbers far beyond the calendar still give defined (if useless) parts.
  const std::int64_t t = 4 * (std::int64_t{number} - kLeapDay1600) - 1;
  const std::int64_t cycles = t / kDaysInFourCenturies;
  const std::int64_t u = 4 * ((t % kDaysInFourCenturies) / 4) + 3;
  const std::int64_t years = u / kDaysInFourYears;
  const std::int64_t v = 5 * (((u % kDaysInFourYears) + 4) / 4) - 3;
  std::int64_t m = v / 153;
  std::int64_t y = 100 * cycles + years;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  day = static_cast<std::int16_t>(((v % 153) + 5) / 5);
  month = static_cast<std::int16_t>(m);
  year = static_cast<std::int16_t>(y + kFirstYear);
}

DayNumber TodayNumber(dos::Clock& clock) {
  const dos::SystemDateTime now = clock.Now();
  if (now.year < kFirstYear || now.year > kLastYear) return BadDate;
  return PartsToDayNumber(ClockDatePart(now.day), ClockDatePart(now.month),
                          static_cast<std::int16_t>(now.year));
}

DaySeconds NowSeconds(dos::Clock& clock) {
  const dos::SystemDateTime now = clock.Now();
  return PartsToSeconds(static_cast<std::uint8_t>(now.hours),
                        static_cast<std::uint8_t>(now.minutes),
                        static_cast<std::uint8_t>(now.seconds));
}

DaySeconds PartsToSeconds(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds) {
  const DaySeconds total = (hours % 24) * 3600 + minutes * 60 + seconds;
  return total % kSecondsPerDay;
}

void SecondsToParts(DaySeconds time, std::uint8_t& hours, std::uint8_t& minutes,
                    std::uint8_t& seconds) {
  const DaySeconds whole_hours = time / 3600;
  const DaySeconds rest = time - whole_hours * 3600;
  hours = static_cast<std::uint8_t>(whole_hours);
  minutes = static_cast<std::uint8_t>(rest / 60);
  seconds = static_cast<std::uint8_t>(rest - (rest / 60) * 60);
}

DateDefaults DateDefaultsFrom(dos::Clock& clock) {
  const dos::SystemDateTime now = clock.Now();
  return {static_cast<std::uint16_t>(now.year), static_cast<std::uint8_t>(now.month)};
}

}  // namespace zavo::datetime
