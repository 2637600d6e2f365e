// UtcParts: the calendar parts of a moment in UTC, the time zone the tests run the program in.
#ifndef ZAVO_TESTS_SUPPORT_UTC_TIME_H_
#define ZAVO_TESTS_SUPPORT_UTC_TIME_H_

#include <ctime>

namespace zavo::testing {

inline std::tm UtcParts(std::time_t moment) {
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &moment);
#else
  gmtime_r(&moment, &parts);
#endif
  return parts;
}

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_UTC_TIME_H_
