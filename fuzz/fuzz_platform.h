// FuzzPlatform: the host platform for in-process runs under the fuzzer. Console output is
// captured, the clock stands still, the free space is plentiful, flushes to the disk are skipped
// (the fuzzer looks for wrong results, not lost data, and needs the speed) and no command ever
// reaches the shell, whatever a fuzzed input asks for.
#ifndef ZAVO_FUZZ_FUZZ_PLATFORM_H_
#define ZAVO_FUZZ_FUZZ_PLATFORM_H_

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/forwarding_platform.h"

namespace zavo::fuzzing {

class FuzzPlatform : public dos::ForwardingPlatform {
 public:
  static constexpr std::int64_t kFreeSpace = std::int64_t{1} << 40;

  FuzzPlatform() : dos::ForwardingPlatform(dos::HostPlatform()) {}

  dos::Status WriteConsole(std::string_view data) override {
    output.append(data);
    return dos::Status::Ok();
  }
  bool ConsoleIsTerminal() override { return false; }
  dos::SystemDateTime Now() override {
    dos::SystemDateTime now;
    now.year = 1995;
    now.month = 11;
    now.day = 20;
    now.day_of_week = 1;
    now.hours = 21;
    now.minutes = 30;
    return now;
  }
  dos::Status FreeSpace(std::int64_t* bytes) override {
    *bytes = kFreeSpace;
    return dos::Status::Ok();
  }
  dos::Status Sync(dos::FileId) override { return dos::Status::Ok(); }
  dos::Status SyncDirectoryOf(std::string_view) override { return dos::Status::Ok(); }
  std::vector<std::string> EnvironmentBlock() override { return {"COMSPEC=/bin/false"}; }
  dos::Status RunCommand(std::string_view, std::string_view, std::uint16_t*) override {
    return dos::Status::Error(ENOENT);
  }

  std::string output;
};

}  // namespace zavo::fuzzing

#endif  // ZAVO_FUZZ_FUZZ_PLATFORM_H_
