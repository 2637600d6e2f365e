// Building caller-log bytes and the program's expected output in tests.
#ifndef ZAVO_TESTS_SUPPORT_LOG_TEXT_H_
#define ZAVO_TESTS_SUPPORT_LOG_TEXT_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zavo::testing {

inline const std::string kSeparator(62, '*');

// One 64-byte record: the text filled with blanks to 62 characters (or cut), then CR LF.
std::string Record(std::string_view text);
// The records of the given lines, one after the other.
std::string Records(std::initializer_list<std::string_view> lines);
std::string Records(const std::vector<std::string>& lines);

// A log of `count` records "LINE n" (n from 1), with a separator at each of the given
// 1-based line numbers.
std::string NumberedLog(int count, std::initializer_list<int> separators = {});

// What every run prints before its operation: the banner, then the heading for `log_path`
// as the program shows it (upper-cased).
std::string Banner();
std::string Heading(std::string_view shown_path);
// "Program Exit Code/Returned Errorlevel: N" and a line end.
std::string ExitLine(int code);

// The progress bytes that `steps` calls of the indicator leave after "Working.".
std::string ProgressBytes(int steps);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_LOG_TEXT_H_
