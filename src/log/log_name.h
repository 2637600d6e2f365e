// LogName: the two names of the caller log, or of a file named after it, which travel together.
#ifndef ZAVO_LOG_LOG_NAME_H_
#define ZAVO_LOG_LOG_NAME_H_

#include <string_view>

#include "text/short_string.h"
#include "text/string_helpers.h"

namespace zavo::logops {

struct LogName {
  Text file;   // what the file system is asked: the name as typed
  Text shown;  // what messages print: the name upper-cased, as every name in a message is

  // The names of the log given as `typed` (parameter 1), which fits in a Text.
  static LogName Typed(std::string_view typed) {
    const Text file(typed);
    return {.file = file, .shown = text::UpperText(file)};
  }
};

}  // namespace zavo::logops

#endif  // ZAVO_LOG_LOG_NAME_H_
