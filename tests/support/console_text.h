// ConsoleText: what the program wrote to its console, with the host's line end read as '\n', so
// that one expectation holds on every host. On Windows each line must end in CR LF: a bare LF
// (or a CR not before an LF) fails the test.
#ifndef ZAVO_TESTS_SUPPORT_CONSOLE_TEXT_H_
#define ZAVO_TESTS_SUPPORT_CONSOLE_TEXT_H_

#include <string>

namespace zavo::testing {

std::string ConsoleText(const std::string& written);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_CONSOLE_TEXT_H_
