// The run-wide services and the fatal line.
#include "session/run.h"

#include <string>

#include "text/control_bytes.h"

namespace zavo::session {

Run::Run(dos::Platform& platform, const RunOptions& options)
    : platform_(platform),
      options_(options),
      date_defaults_(datetime::DateDefaultsFrom(platform)),
      console_(platform),
      output_first_(platform, console_) {}

void Run::Print(std::string_view text) {
  if (dos::Status s = console_.Write(text); !s.ok()) ConsoleFailed(s);
}

void Run::PrintLine(std::string_view text) {
  Print(text);
  EndLine();
}

void Run::EndLine() { Print(dos::Console::kLineEnd); }

void Run::PrintDryRunNote(std::string_view text) {
  if (!options_.dry_run) return;
  Print(kDryRunPrefix);
  PrintLine(text::EscapeControlBytes(text));  // a line of ZAVO's own that may quote names
}

void Run::EndOpenLine() {
  if (console_.LineOpen()) EndLine();
}

void Run::FlushOutput() {
  if (dos::Status s = console_.Flush(); !s.ok()) ConsoleFailed(s);
}

Outcome Run::Fail(std::string_view line, Outcome end) {
  PrintLine(line);
  SetFailed();
  return end;
}

void Run::FatalIo(dos::Status status, dos::IoDirection direction, std::string_view action,
                  std::string_view file, std::string_view note_line) {
  const int number = dos::DosErrorNumber(status, direction);
  fatal_number_ = number;
  EndOpenLine();
  std::string line = "Runtime error " + std::to_string(number) + " at ";
  line.append(action).append(" ").append(file).append(".");
  PrintLine(line);
  if (!note_line.empty()) PrintLine(note_line);
  EndFatally(number);
}

void Run::EndFatally(int exit_code) {
  FlushOutput();
  throw FatalEnd{exit_code};
}

void Run::ConsoleFailed(dos::Status status) {
  // What the console gathered is gone with the failed write; the fatal line goes out directly,
  // in case standard output takes it now (its failure changes nothing).
  console_failed_ = true;
  const int number = dos::DosErrorNumber(status, dos::IoDirection::kWrite);
  std::string line = console_.LineOpen() ? std::string(dos::Console::kLineEnd) : std::string();
  line += "Runtime error " + std::to_string(number) + " at write standard output.";
  line += dos::Console::kLineEnd;
  (void)platform_.WriteConsole(line);
  // A run that was already ending with a fatal line keeps that line's number.
  throw FatalEnd{fatal_number_ != 0 ? fatal_number_ : number};
}

}  // namespace zavo::session
