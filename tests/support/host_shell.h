// The host's command interpreter as the tests hand it to the program: the environment that names
// it (COMSPEC and the search path it needs) and the commands that the tests run through it, one
// table per host, so a test states what the command does and each host spells it its own way.
#ifndef ZAVO_TESTS_SUPPORT_HOST_SHELL_H_
#define ZAVO_TESTS_SUPPORT_HOST_SHELL_H_

#include <string>
#include <vector>

namespace zavo::testing {

// COMSPEC=..., PATH=... (and on Windows SYSTEMROOT=...): /bin/sh on POSIX, cmd.exe on Windows.
const std::vector<std::string>& ShellEnvironment();
// The interpreter that ShellEnvironment() names.
std::string ShellPath();

// Spellings of the same command for the host's interpreter.
struct ShellCommands {
  const char* succeed;     // ends with 0 and does nothing, a '$' and a '#' in it
  const char* exit_three;  // ends with 3
  const char* exit_255;    // ends with 255
  // Puts the library log ('#') into the archive ('$'): tar on POSIX; on Windows a copy (the
  // simplest move command of the Windows samples), since wine has no tar.exe.
  const char* archive;
  const char* line_end;  // what the interpreter's echo ends a line with
};
const ShellCommands& HostCommands();

// `command` with its '$' replaced by `archive` and its '#' by `library`, as the move runs it.
std::string WithNames(std::string command, const std::string& archive, const std::string& library);

// A command that writes `text` and the interpreter's line end into the file `path`.
std::string EchoIntoFile(const std::string& text, const std::string& path);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_HOST_SHELL_H_
