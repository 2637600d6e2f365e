/*
 * Gives the tests one interpreter, environment and set of commands per host, chosen at compile
 * time by _WIN32. The environment and the command table are function-local statics, built at the
 * first call and returned by reference, so later changes to the process environment do not show in
 * them.
 */
#include "support/host_shell.h"

#include <cstdlib>

namespace zavo::testing {
namespace {

#ifdef _WIN32
// A variable that is set but empty counts as missing and gives the fallback.
std::string FromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}
#endif

}  // namespace

std::string ShellPath() {
#ifdef _WIN32
  return FromEnvironment("ComSpec", "C:\\windows\\system32\\cmd.exe");
#else
  return "/bin/sh";
#endif
}

const std::vector<std::string>& ShellEnvironment() {
#ifdef _WIN32
  static const std::vector<std::string> environment = {
      "COMSPEC=" + ShellPath(), "PATH=" + FromEnvironment("PATH", "C:\\windows\\system32"),
      "SYSTEMROOT=" + FromEnvironment("SystemRoot", "C:\\windows")};
#else
  static const std::vector<std::string> environment = {"COMSPEC=/bin/sh",
                                                       "PATH=/usr/local/bin:/usr/bin:/bin"};
#endif
  return environment;
}

const ShellCommands& HostCommands() {
#ifdef _WIN32
  static const ShellCommands commands = {"rem $ #", "exit /b 3", "exit /b 255", "copy /b # $ >nul",
                                         "\r\n"};
#else
  static const ShellCommands commands = {"true $ #", "exit 3", "exit 255", "tar -rf $ #", "\n"};
#endif
  return commands;
}

// Only the first '$' and the first '#' are replaced. Both must be present, as replace() throws
// std::out_of_range when find() gives npos.
std::string WithNames(std::string command, const std::string& archive, const std::string& library) {
  command.replace(command.find('$'), 1, archive);
  command.replace(command.find('#'), 1, library);
  return command;
}

std::string EchoIntoFile(const std::string& text, const std::string& path) {
#ifdef _WIN32
  // No space before '>', because cmd's echo would write it to the file.
  return "echo " + text + "> \"" + path + "\"";
#else
  return "echo " + text + " > '" + path + "'";
#endif
}

}  // namespace zavo::testing
