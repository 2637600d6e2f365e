// Runs the built zavo binary in a directory and collects what it printed and its exit code.
#ifndef ZAVO_TESTS_SUPPORT_ZAVO_PROCESS_H_
#define ZAVO_TESTS_SUPPORT_ZAVO_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace zavo::testing {

struct ProcessResult {
  std::string output;   // standard output and standard error, as ConsoleText() reads them
  std::string written;  // the same bytes exactly as written
  int exit_code = -1;   // -1 when the process did not end normally
  int end_signal = 0;   // the signal that ended it, when one did
};

// How the binary is started besides its directory and arguments.
struct ZavoLaunch {
  // Entries (NAME=value) that are the child's whole environment; otherwise it gets
  // ShellEnvironment() and TZ=UTC.
  const std::vector<std::string>* environment = nullptr;
  // The rest is POSIX only. Standard output and standard error go to this descriptor instead
  // of being collected.
  int output = -1;
  // The child leads a process group of its own, so that a signal sent to "its group" (as the
  // terminal sends Ctrl-C) reaches it and its children only.
  bool own_process_group = false;
  // Signals the child starts with ignored, as a parent program may leave them.
  std::vector<int> ignored_signals;
};

// Runs `zavo` with `arguments` in `directory`. `environment` entries (NAME=value) are the
// child's whole environment when given; otherwise it gets ShellEnvironment() and TZ=UTC.
// The output is ConsoleText() of what it wrote: the host's line end read as "\n".
ProcessResult RunZavo(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::string>* environment = nullptr);

ProcessResult RunZavo(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments, const ZavoLaunch& launch);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_ZAVO_PROCESS_H_
