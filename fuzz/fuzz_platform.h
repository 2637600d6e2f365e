// FuzzPlatform: the test platform for in-process runs under the fuzzer. Console output is
// captured, the clock stands still, the free space is plentiful, flushes to the disk and the
// search for other writers of the log are skipped (the fuzzer looks for wrong results, not lost
// data or other programs, and needs the speed) and no command ever reaches the shell, whatever a
// fuzzed input asks for.
#ifndef ZAVO_FUZZ_FUZZ_PLATFORM_H_
#define ZAVO_FUZZ_FUZZ_PLATFORM_H_

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/in_process.h"

namespace zavo::fuzzing {

class FuzzPlatform : public testing::TestPlatform {
 public:
  FuzzPlatform() {
    fixed_now = testing::At(1995, 11, 20, 21, 30);
    fixed_now->day_of_week = 1;
    free_space = std::int64_t{1} << 40;
    environment = std::vector<std::string>{"COMSPEC=/bin/false"};
  }

  dos::Status Sync(dos::FileId) override { return dos::Status::Ok(); }
  dos::Status SyncDirectoryOf(std::string_view) override { return dos::Status::Ok(); }
  dos::Status FindWriters(dos::FileId, bool* found) override {
    *found = false;
    return dos::Status::Ok();
  }
  dos::Status RunCommand(std::string_view, std::string_view, std::uint32_t,
                         std::uint32_t*) override {
    return dos::Status::Error(ENOENT);
  }
};

}  // namespace zavo::fuzzing

#endif  // ZAVO_FUZZ_FUZZ_PLATFORM_H_
