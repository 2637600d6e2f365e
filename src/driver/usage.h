// The usage text, line by line, leading blanks included.
#ifndef ZAVO_DRIVER_USAGE_H_
#define ZAVO_DRIVER_USAGE_H_

#include <array>
#include <string_view>

namespace zavo::driver {

inline constexpr std::string_view kNoValidOptions = "No valid options specified on command line.";

// The parameters that ask for the usage text (exit code 0), given alone.
inline constexpr std::array<std::string_view, 3> kHelpParameters = {"--help", "-h", "/?"};
// The parameter that asks for the name and version, given alone.
inline constexpr std::string_view kVersionParameter = "--version";

inline constexpr std::array<std::string_view, 16> kUsageLines = {
    "Usage: \"ZAVO [caller log path and name] [options]\"",
    "",
    "Options Summary - See documentation for detailed usage.",
    "",
    "    [caller log path and name] - full path and name of the caller log",
    "    /FIX - verifies each line conforms to PCBoard log standard",
    "    /SPLIT - break caller log into two semi-equal files",
    "    /APPEND [/MARKER] [/NOINFO] \"message\" - add informative text to log",
    "            /MARKER - add asterisk seperator after text",
    "            /NOINFO - do not include time and date stamp with text",
    "            \"message\" - text to place in log, the quotes are required",
    "    /PURGE [DAYS OLD] - remove old entries from log",
    "            DAYS OLD - number of days since last entry to start purge",
    "    /MOVE [DAYS OLD] [move command file] - remove old entries to a \"library\"",
    "          DAYS OLD - number of days since last entry to start moving",
    "          [move command file] - full path and name of file with move cmd",
};

// What --help (-h, /?) adds after the usage text above, which stays as DOS printed it: the
// modern switches and variables, the exit codes, and the message's quotes, which the shell takes
// away and ZAVO does not need.
inline constexpr std::array<std::string_view, 12> kHelpLines = {
    "",
    "Also:",
    "    /DRY operation [arguments] - show what it would do, change nothing",
    "            /DRY stands alone, before the operation: ZAVO CALLER /DRY /MOVE 30",
    "    \"message\" - the quotes are not required: the words after /APPEND are text",
    "    --version - print the name and version",
    "    ZAVO_PROGRESS=tty - progress dots on a terminal only, not in mail or files",
    "",
    "Exit codes: 0 success, also --help and --version; 1 a failure ZAVO reports, or",
    "    this text after no recognised operation; N \"Runtime error N at ...\", an",
    "    unexpected file error (N the DOS error number). The seek and bad date",
    "    errors of /PURGE and /MOVE end with 1, without the exit-code line.",
};

}  // namespace zavo::driver

#endif  // ZAVO_DRIVER_USAGE_H_
