// SwapBeforeOpen: a test platform (on any `Base`, a TestPlatform or one derived from it) that
// runs `swap` once, in the instant before the run's first open of a file named `name` (in
// `mode`, or in any mode when none is given), by name or relative to a directory's handle.
#ifndef ZAVO_TESTS_SUPPORT_SWAP_BEFORE_OPEN_H_
#define ZAVO_TESTS_SUPPORT_SWAP_BEFORE_OPEN_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dos/platform.h"

namespace zavo::testing {

template <class Base>
class SwapBeforeOpen : public Base {
 public:
  SwapBeforeOpen(std::string name, std::optional<dos::OpenMode> mode, std::function<void()> swap)
      : name_(std::move(name)), mode_(mode), swap_(std::move(swap)) {}
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    BeforeOpen(path, mode);
    return Base::Open(path, mode, file);
  }
  dos::Status OpenAt(dos::FileId directory, std::string_view path, dos::OpenMode mode,
                     dos::FileId* file) override {
    BeforeOpen(path, mode);
    return Base::OpenAt(directory, path, mode, file);
  }
  bool swapped() const { return !swap_; }

 private:
  void BeforeOpen(std::string_view path, dos::OpenMode mode) {
    if (swap_ && (!mode_ || mode == *mode_) && std::filesystem::path(path).filename() == name_) {
      std::exchange(swap_, nullptr)();
    }
  }

  std::string name_;
  std::optional<dos::OpenMode> mode_;
  std::function<void()> swap_;
};

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_SWAP_BEFORE_OPEN_H_
