/*
 * Looks names up in small made-up environments and compares what LookupEnvironment returns. The
 * rows of one table, each a LookupCase, pass through a single comparison, and two separate tests
 * take the value and the entry past 255 characters. Together they fix the rules: the name asked
 * for may be in any letter case, the stored name must be in upper case, the first match wins, and
 * no match gives the empty string.
 */
#include "runtime/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"

namespace zavo::dos {
namespace {

struct LookupCase {
  // Becomes the test's name through CaseName. Two rows must not end up with the same name, as
  // googletest refuses duplicates within a suite.
  const char* what;
  std::vector<std::string> environment;
  std::string name;
  std::string value;
};

class EnvironmentLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(EnvironmentLookupTest, MatchesAsDosDoes) {
  const LookupCase& c = GetParam();
  // A missing entry and an entry with an empty value both give "", so this comparison cannot tell
  // the two apart.
  EXPECT_EQ(LookupEnvironment(c.environment, c.name).Str(), c.value);
}

// An environment with near misses around the names looked up.
std::vector<std::string> Mixed() {
  // PATHEXT and path stand before PATH on purpose: a lookup that left out the equals sign, or
  // ignored the stored letter case, would stop at one of them and not return /usr/bin.
  return {"PATHEXT=.COM;.EXE",
          "HOME=/home/bbs",
          "COMSPEC=/bin/sh",
          "path=/lower",
          "PATH=/usr/bin",
          "EMPTY=",
          "A=B=C"};
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EnvironmentLookupTest,
    ::testing::Values(
        LookupCase{"lower-case name", Mixed(), "comspec", "/bin/sh"},
        LookupCase{"upper-case name", Mixed(), "COMSPEC", "/bin/sh"},
        LookupCase{"name with its equals sign", Mixed(), "COMSPEC=", "/bin/sh"},
        LookupCase{"mixed-case name", Mixed(), "ComSpec", "/bin/sh"},
        LookupCase{"the equals sign takes part: PATH is not PATHEXT", Mixed(), "PATH", "/usr/bin"},
        LookupCase{"a prefix of a name is not the name", Mixed(), "COMSPE", ""},
        LookupCase{"an empty value", Mixed(), "EMPTY", ""},
        LookupCase{"the value keeps later equals signs", Mixed(), "a", "B=C"},
        LookupCase{"the last entry is compared too", {"X=1", "LAST=yes"}, "last", "yes"},
        LookupCase{"the first of two matches wins",
                   {"COMSPEC=/bin/sh", "COMSPEC=/bin/bash"},
                   "COMSPEC",
                   "/bin/sh"},
        LookupCase{"a name stored in lower case is not found", {"comspec=/bin/sh"}, "comspec", ""},
        LookupCase{"a name stored in mixed case is not found", {"ComSpec=/bin/sh"}, "COMSPEC", ""},
        LookupCase{"an entry without an equals sign is no match", {"COMSPEC"}, "COMSPEC", ""},
        LookupCase{"an empty environment", {}, "COMSPEC", ""},
        LookupCase{"an empty name", {"=x", "COMSPEC=/bin/sh"}, "", ""},
        LookupCase{
            "a lone equals sign as the name finds an entry that begins with it", {"=x"}, "=", "x"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) {
      return testing::CaseName(info.param.what);
    });

TEST(EnvironmentTest, CutsTheValueTo255Characters) {
  const std::string long_value(400, 'v');
  const std::vector<std::string> environment = {"LONG=" + long_value};
  EXPECT_EQ(LookupEnvironment(environment, "LONG").Str(), long_value.substr(0, 255));
}

TEST(EnvironmentTest, FindsTheValueOfAnEntryLongerThan255Characters) {
  // The entry has 250 + 1 + 5 = 256 characters. Cut to 255 before the search, it would yield
  // "valu", so only the value may be cut, not the entry.
  const std::string name(250, 'N');
  const std::vector<std::string> environment = {name + "=" + "value"};
  EXPECT_EQ(LookupEnvironment(environment, name).Str(), "value");
}

}  // namespace
}  // namespace zavo::dos
