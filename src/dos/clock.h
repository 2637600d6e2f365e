// The system clock as the program sees it: the local date and time, read in one call.
#ifndef ZAVO_DOS_CLOCK_H_
#define ZAVO_DOS_CLOCK_H_

namespace zavo::dos {

// The local date and time as DOS reports them (date: year, month, day and day of the week;
// time: hours, minutes, seconds and hundredths).
struct SystemDateTime {
  int year = 1980;      // full year, e.g. 1995
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int day_of_week = 0;  // 0 = Sunday
  int hours = 0;        // 0..23
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time now.
  virtual SystemDateTime Now() = 0;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_CLOCK_H_
