// Runs the whole program inside the test process, on the real file system of a scratch
// directory, with standard output captured and any platform call replaceable.
#ifndef ZAVO_TESTS_SUPPORT_IN_PROCESS_H_
#define ZAVO_TESTS_SUPPORT_IN_PROCESS_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/forwarding_platform.h"
#include "session/run.h"

namespace zavo::testing {

// The host platform with standard output captured (as ConsoleText(): the host's line end read
// as "\n"), and optionally a fixed clock, a fixed
// free-space figure and a fixed environment.
class TestPlatform : public dos::ForwardingPlatform {
 public:
  TestPlatform();

  dos::Status WriteConsole(std::string_view data) override;
  bool ConsoleIsTerminal() override { return false; }
  dos::SystemDateTime Now() override;
  dos::Status FreeSpace(std::string_view directory, std::int64_t* bytes) override;
  std::vector<std::string> EnvironmentBlock() override;

  std::string output;
  std::optional<dos::SystemDateTime> fixed_now;
  std::optional<std::int64_t> free_space;
  std::optional<std::vector<std::string>> environment;
};

struct RunResult {
  std::string output;
  int exit_code = -1;
};

// Runs the program with `arguments` with `directory` as the current directory.
RunResult RunInDirectory(const std::filesystem::path& directory, TestPlatform& platform,
                         const std::vector<std::string>& arguments,
                         session::LinePass line_pass = session::LinePass::kBlocks);

// A date and time for a fixed clock.
dos::SystemDateTime At(int year, int month, int day, int hours, int minutes, int seconds = 0);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_IN_PROCESS_H_
