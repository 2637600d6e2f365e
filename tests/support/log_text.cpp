#include "support/log_text.h"

namespace zavo::testing {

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
