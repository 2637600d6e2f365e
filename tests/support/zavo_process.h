// Runs the built zavo binary in a directory and collects what it printed and its exit code.
#ifndef ZAVO_TESTS_SUPPORT_ZAVO_PROCESS_H_
#define ZAVO_TESTS_SUPPORT_ZAVO_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace zavo::testing {

struct ProcessResult {
  std::string output;  // standard output and standard error, as written
  int exit_code = -1;  // -1 when the process did not end normally
};

// Runs `zavo` with `arguments` in `directory`. `environment` entries (NAME=value) are the
// child's whole environment when given; otherwise it gets COMSPEC=/bin/sh and PATH.
ProcessResult RunZavo(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::string>* environment = nullptr);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_ZAVO_PROCESS_H_
