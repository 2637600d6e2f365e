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

// "mm-dd-yy" of the day `n` days after 11-17-91 (n from 0, at most into February 1992), written
// without the program's calendar.
std::string DateText(int n);

// `days` days from 11-17-91 with `lines_per_day` lines each: an entry line dated that day, then
// undated lines.
std::vector<std::string> DatedLines(int days, int lines_per_day);

// Six records: two old calls (11-17-91, 11-18-91), then the young ones of 01-14-92 and 01-15-92,
// undated lines among them. With DAYS OLD 30 the first three lines are the old part.
std::string DatedLog(std::string_view first_caller = "OLD CALLER");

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
