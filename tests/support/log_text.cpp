/*
 * Builds the log files that tests feed to the program and the console text they expect back. Log
 * content is put together from Record, so every line has the same length on disk, and the dated
 * logs take their days from DateText, counted from one fixed start.
 */
#include "support/log_text.h"

namespace zavo::testing {

// Longer text is cut and shorter text padded to 62 characters; with the CR LF each record is 64
// bytes.
std::string Record(std::string_view text) {
  std::string record(text.substr(0, 62));
  record.resize(62, ' ');
  return record + "\r\n";
}

std::string Records(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) bytes += Record(line);
  return bytes;
}

std::string Records(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += Record(line);
  return bytes;
}

std::string NumberedLog(int count, std::initializer_list<int> separators) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) {
    bool separator = false;
    for (int s : separators) separator = separator || s == n;
    bytes += Record(separator ? kSeparator : "LINE " + std::to_string(n));
  }
  return bytes;
}

// Day 0 is 11-17-91. For n = 58 the day starts as 75; taking off November's 30 and December's 31
// leaves 14, giving 01-14-92.
std::string DateText(int n) {
  int month = 11, day = 17 + n, year = 91;
  const int lengths[] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  while (day > (month == 2 && year == 91 ? 28 : lengths[month])) {
    day -= month == 2 && year == 91 ? 28 : lengths[month];
    if (++month == 13) month = 1, ++year;
  }
  auto two = [](int v) {
    return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
  };
  return two(month) + "-" + two(day) + "-" + two(year);
}

// The dated line counts as one of `lines_per_day`, so 2 days of 3 lines give 6 lines, two of them
// dated.
std::vector<std::string> DatedLines(int days, int lines_per_day) {
  std::vector<std::string> lines;
  for (int d = 0; d < days; ++d) {
    lines.push_back(DateText(d) + " (10:00)  CALLER NUMBER " + std::to_string(d));
    for (int i = 1; i < lines_per_day; ++i) {
      lines.push_back("   Minutes used: " + std::to_string(i));
    }
  }
  return lines;
}

std::string DatedLog(std::string_view first_caller) {
  return Records({DateText(0) + " (10:00)  " + std::string(first_caller), "   Minutes used: 5",
                  DateText(1) + " (10:00)  OLD", DateText(58) + " (10:00)  YOUNG CALLER",
                  "   Minutes used: 7", DateText(59) + " (10:00)  LAST CALLER"});
}

std::string Banner() {
  return "\nZAVO - Zavora.  PCBoard(tm) Log Maintanence.  Version 1.0.\n"
         "Written by the ZAVO developers.\n"
         "Supported at the ZAVO project's repository; see its README.\n\n";
}

std::string Heading(std::string_view shown_path) {
  return Banner() + "Processing caller log file \"" + std::string(shown_path) +
         "\" for the following operation(s):\n";
}

std::string ExitLine(int code) {
  return "Program Exit Code/Returned Errorlevel: " + std::to_string(code) + "\n";
}

// Ten dots and ten removals cancel out over 200 calls, so 25 steps give two dots and 200 steps end
// with none showing.
std::string ProgressBytes(int steps) {
  // A model of the indicator written independently of the program's: dots at 10..100 of each
  // 200 calls, removals at 101, 111, ..., 191.
  std::string bytes;
  for (int call = 1; call <= steps; ++call) {
    const int phase = (call - 1) % 200 + 1;
    if (phase <= 100 && phase % 10 == 0) bytes += ".";
    if (phase > 100 && phase <= 191 && (phase - 101) % 10 == 0) bytes += "\b \b";
  }
  return bytes;
}

}  // namespace zavo::testing
