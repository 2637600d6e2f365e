// ScratchDirectory: a fresh directory under $TMPDIR (or /tmp) that becomes the current directory
// for the fuzz target's runs; Empty() clears it before each run, and it goes when the process
// ends normally.
#ifndef ZAVO_FUZZ_SCRATCH_DIRECTORY_H_
#define ZAVO_FUZZ_SCRATCH_DIRECTORY_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_check.h"

namespace zavo::fuzzing {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zavo-fuzz-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "the scratch directory is created");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(path_.parent_path(), ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Removes everything in the directory.
  void Empty() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::filesystem::remove_all(entry.path());
    }
  }

  static void Write(std::string_view name, std::string_view bytes) {
    std::ofstream out(std::string(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(static_cast<bool>(out), "a scratch file is written");
  }
  static bool Exists(std::string_view name) { return std::filesystem::exists(name); }
  // The whole content of a file; the empty text when it is missing.
  static std::string Read(std::string_view name) {
    std::ifstream in(std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zavo::fuzzing

#endif  // ZAVO_FUZZ_SCRATCH_DIRECTORY_H_
