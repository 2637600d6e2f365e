// The run-wide state and the ways a run ends.
#include "driver/run.h"

#include <string>
#include <vector>

#include "dos/file_queries.h"
#include "driver/messages.h"
#include "driver/usage.h"

namespace zavo::driver {

Run::Run(dos::Platform& platform, std::vector<std::string> parameters)
    : platform_(platform),
      date_defaults_(datetime::DateDefaultsFrom(platform)),
      console_(platform),
      parameters_(std::move(parameters)) {}

// Also runs while RunEnd unwinds, so held handles are closed however the run ends.
Run::~Run() { CloseHeldHandles(); }

void Run::CloseHeldHandles() {
  for (dos::FileId file : held_handles_) (void)platform_.Close(file);
  // Emptying the list makes a second call harmless, such as the destructor's after an explicit
  // call.
  held_handles_.clear();
}

void Run::CloseHeldHandle(dos::FileId file) {
  // The handle leaves the list before it is closed, so the destructor cannot close the same id
  // again.
  std::erase(held_handles_, file);
  (void)platform_.Close(file);
}

void Run::Print(std::string_view text) {
  // ConsoleFailed throws, so a caller goes on only after a successful write.
  if (dos::Status s = console_.Write(text); !s.ok()) ConsoleFailed(s);
}

void Run::PrintLine(std::string_view text) {
  Print(text);
  EndLine();
}

void Run::EndLine() { Print(dos::Console::kLineEnd); }

void Run::PrintDryRunNote(std::string_view text) {
  if (!dry_run) return;
  Print(kDryRunPrefix);
  PrintLine(text);
}

void Run::EndOpenLine() {
  if (console_.LineOpen()) EndLine();
}

void Run::FlushOutput() {
  if (dos::Status s = console_.Flush(); !s.ok()) ConsoleFailed(s);
}

void Run::End(int exit_code) {
  // Flushing comes before the throw, since a failure here can still change the exit code:
  // ConsoleFailed then throws its own number in place of exit_code, unless a fatal number is
  // already set.
  if (dos::Status s = console_.Flush(); !s.ok()) ConsoleFailed(s);
  throw RunEnd{exit_code};
}

// Writes through the platform and not through Print, which would come back here on a second
// failure.
void Run::ConsoleFailed(dos::Status status) {
  // What the console gathered is gone with the failed write; the fatal line goes out directly,
  // in case standard output takes it now (its failure changes nothing).
  const int number = dos::DosErrorNumber(status, dos::IoDirection::kWrite);
  std::string line = console_.LineOpen() ? std::string(dos::Console::kLineEnd) : std::string();
  line += "Runtime error " + std::to_string(number) + " at write standard output.";
  line += dos::Console::kLineEnd;
  (void)platform_.WriteConsole(line);
  // A run that was already ending with a fatal line keeps that line's number.
  throw RunEnd{fatal_number_ != 0 ? fatal_number_ : number};
}

void Run::FinishRun() {
  // Clean-up comes before the closing lines, so a failed delete is dealt with before an exit code
  // is announced. Absent names are passed over, and Must sees only the status of a delete that was
  // tried.
  for (std::string_view name : {kRewrittenLogName, kMovedLinesName}) {
    if (may_remove_temporary_files && dos::FileIsPresent(platform_, name)) {
      Must(platform_.Remove(name), dos::IoDirection::kOther, "delete", name);
    }
  }
  if (log_owner_not_kept) {
    PrintLine("Note: caller log \"" + caller_log_path.Str() +
              "\" now belongs to the user running ZAVO; its old owner could not be kept (not "
              "run as root). Its permissions were kept.");
  }
  PrintDryRunNote("nothing on disk was changed; a real run would end with the exit code below.");
  PrintLine("Program Exit Code/Returned Errorlevel: " + std::to_string(exit_level_));
  End(exit_level_);
}

void Run::ShowUsage() {
  if (exit_level_ > 0) {
    PrintLine(kNoValidOptions);
    EndLine();
  }
  for (std::string_view line : kUsageLines) PrintLine(line);
  End(exit_level_);
}

// Skips the clean-up and the exit-code line of FinishRun, but End still flushes what was printed.
void Run::EndAtOnce() { End(kExitFailure); }

void Run::FatalIo(dos::Status status, dos::IoDirection direction, std::string_view action,
                  std::string_view file) {
  const int number = dos::DosErrorNumber(status, direction);
  // Set before anything is printed, because each print below can fail and end in ConsoleFailed. If
  // a file error gave 5 and the console then fails with 101, the run still ends with 5.
  fatal_number_ = number;
  EndOpenLine();
  std::string line = "Runtime error " + std::to_string(number) + " at ";
  line.append(action).append(" ").append(file).append(".");
  PrintLine(line);
  End(number);
}

}  // namespace zavo::driver
