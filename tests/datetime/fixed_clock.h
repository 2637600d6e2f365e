// A clock that always reports the date and time it was given.
#ifndef ZAVO_TESTS_DATETIME_FIXED_CLOCK_H_
#define ZAVO_TESTS_DATETIME_FIXED_CLOCK_H_

#include "dos/platform.h"

namespace zavo::datetime {

class FixedClock : public dos::Clock {
 public:
  explicit FixedClock(dos::SystemDateTime now) : now_(now) {}
  dos::SystemDateTime Now() override { return now_; }

 private:
  dos::SystemDateTime now_;
};

// A clock reading the given date at midnight.
inline FixedClock ClockOn(int year, int month, int day) {
  dos::SystemDateTime now;
  now.year = year;
  now.month = month;
  now.day = day;
  return FixedClock(now);
}

}  // namespace zavo::datetime

#endif  // ZAVO_TESTS_DATETIME_FIXED_CLOCK_H_
