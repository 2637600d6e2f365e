// Test names made from the words that describe a case, for the tables of cases that GoogleTest
// runs one by one: "a lone = as the name" becomes "ALoneAsTheName".
#ifndef ZAVO_TESTS_SUPPORT_CASE_NAME_H_
#define ZAVO_TESTS_SUPPORT_CASE_NAME_H_

#include <string>
#include <string_view>

namespace zavo::testing {

// The letters and digits of `words`, each word begun with a capital; every other character
// separates words and is left out. The same words always give the same name.
std::string CaseName(std::string_view words);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_CASE_NAME_H_
