// CheckLog: the pre-flight check of the caller log that runs before every operation, and what it
// finds out, which the operations take as a value.
#ifndef ZAVO_LOG_CHECK_LOG_H_
#define ZAVO_LOG_CHECK_LOG_H_

#include <cstdint>
#include <string_view>

#include "log/log_name.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// The facts of the latest pre-flight check.
struct LogFacts {
  LogName name;                 // parameter 1: as typed for the file system, upper-cased shown
  std::int64_t size_bytes = 0;  // its size
  std::int64_t line_count = 0;  // its size in whole 64-byte lines
  bool out_of_sync = false;     // its size is no whole number of 64-byte lines
};

struct LogCheck {
  session::Outcome outcome = session::Outcome::kGoOn;
  LogFacts facts;
};

// Measures the log `name` and the free space of the current directory. The outcome is kGoOn when
// the log passed every test; otherwise one line was printed and it is kFinishRun. A log whose size
// is not a whole number of 64-byte lines gets a warning and out_of_sync set, and passes.
LogCheck CheckLog(session::Run& run, const LogName& name);

// Before a rewrite: when the log lies on another file system than the current directory, the
// copy made beside it needs the room the pre-flight check asks of the current directory (one and
// a half times the log's size). kGoOn when it is there, or when the file systems cannot be told
// apart; otherwise the pre-flight check's line and a note with the figures, and kFinishRun.
session::Outcome CheckRoomBesideLog(session::Run& run, const LogFacts& facts);

// The same room asked of the directory of the file `file` (a bare name: the current
// directory), where a copy of the log is to be written: kGoOn when it is free there; otherwise
// the pre-flight check's line for an unknown or too small free space, with its note, and
// kFinishRun.
session::Outcome CheckRoomBeside(session::Run& run, std::string_view file, const LogFacts& facts);

}  // namespace zavo::logops

#endif  // ZAVO_LOG_CHECK_LOG_H_
