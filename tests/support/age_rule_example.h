// The age rule's worked example as a caller log: the last dated line is 01-12-92, so with
// DAYS OLD 7 the cutoff is 01-05-92 and the first five lines are the old part.
#ifndef ZAVO_TESTS_SUPPORT_AGE_RULE_EXAMPLE_H_
#define ZAVO_TESTS_SUPPORT_AGE_RULE_EXAMPLE_H_

#include <string>
#include <vector>

#include "support/log_text.h"

namespace zavo::testing {

inline const std::vector<std::string> kOldPart = {
    kSeparator,
    "01-02-92 (10:00) (1) JOHN DOE (14400E) (G) DULUTH, MN",
    "      Caller Number: 1",
    "01-05-92 (10:00) (1) JANE ROE (2400) (G) AMES, IA",
    "01-06-92 (10:30) (1) JOHN DOE Logoff by request",  // young, but holds "OFF"
};

inline const std::vector<std::string> kKeptPart = {
    "01-06-92 (11:00) (1) MARY SMITH (9600) (G) RENO, NV",
    "01-03-92 (09:00) (1) LATE WRITER (2400) (G) OMAHA, NE",  // older, but after the cut
    "      Minutes Used: 12",
    "01-12-92 (12:00) (1) MARY SMITH Off Normally",
};

// Both parts, one after the other.
inline std::vector<std::string> AgeRuleExampleLines() {
  std::vector<std::string> lines = kOldPart;
  lines.insert(lines.end(), kKeptPart.begin(), kKeptPart.end());
  return lines;
}

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_AGE_RULE_EXAMPLE_H_
