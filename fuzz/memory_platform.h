// MemoryPlatform: a Platform whose only file is a buffer in memory, for reading it through a
// TextChannel without touching the disk. Reads hand out at most `chunk` bytes at a time, so a
// harness can make the channel refill its buffer at every possible place. Every other call
// fails with ENOSYS.
#ifndef ZAVO_FUZZ_MEMORY_PLATFORM_H_
#define ZAVO_FUZZ_MEMORY_PLATFORM_H_

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_memory_model.h"
#include "dos/platform.h"

namespace zavo::fuzzing {

// Serves one borrowed byte buffer through the handle-based file calls of dos::Platform, so code
// that reads a file can run on bytes a harness supplies. Open must come first: it rewinds the
// shared position and marks the single handle as open, and Read, Seek, StatHandle and Close answer
// EBADF until then and again after Close. Read and Seek move the same position, so a read
// continues where the last of either left it. The buffer is viewed, not copied, so its owner must
// keep it alive and unchanged while the platform is in use.
class MemoryPlatform : public dos::Platform {
 public:
  static constexpr dos::FileId kFile = 3;

  // A chunk of 0 is raised to 1, because a successful read of 0 bytes is how Read reports the end
  // of the file, and content would otherwise seem empty.
  MemoryPlatform(std::string_view content, std::size_t chunk)
      : content_(content), chunk_(std::max<std::size_t>(chunk, 1)) {}

  // The name is ignored, so any path opens the same content, but only for reading. A second Open
  // before Close fails with EMFILE, since there is one position to share.
  dos::Status Open(std::string_view, dos::OpenMode mode, dos::FileId* file) override {
    if (mode != dos::OpenMode::kRead) return dos::Status::Error(EACCES);
    if (open_) return dos::Status::Error(EMFILE);
    open_ = true;
    position_ = 0;
    *file = kFile;
    return dos::Status::Ok();
  }
  dos::Status Read(dos::FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    if (!IsOpen(file)) return dos::Status::Error(EBADF);
    // Seek may leave the position past the end, so this test also keeps the unsigned subtraction
    // below from wrapping. With 10 bytes and a chunk of 4, large reads return 4, 4, 2 and then 0.
    if (position_ >= content_.size()) return dos::Status::Ok();
    *got = std::min({size, chunk_, content_.size() - position_});
    std::memcpy(buffer, content_.data() + position_, *got);
    position_ += *got;
    return dos::Status::Ok();
  }
  dos::Status Seek(dos::FileId file, std::int64_t offset, dos::SeekFrom from,
                   std::int64_t* position) override {
    if (!IsOpen(file)) return dos::Status::Error(EBADF);
    std::int64_t base = 0;
    if (from == dos::SeekFrom::kCurrent) base = static_cast<std::int64_t>(position_);
    if (from == dos::SeekFrom::kEnd) base = static_cast<std::int64_t>(content_.size());
    // A target before the start is refused while the position is still untouched; one past the end
    // is accepted. With 10 bytes, offset -3 from kEnd gives 7, and -11 gives EINVAL.
    if (base + offset < 0) return dos::Status::Error(EINVAL);
    position_ = static_cast<std::size_t>(base + offset);
    *position = base + offset;
    return dos::Status::Ok();
  }
  dos::Status Close(dos::FileId file) override {
    if (!IsOpen(file)) return dos::Status::Error(EBADF);
    open_ = false;
    return dos::Status::Ok();
  }
  dos::Status StatHandle(dos::FileId file, dos::FileInfo* info) override {
    if (!IsOpen(file)) return dos::Status::Error(EBADF);
    *info = dos::FileInfo{};
    info->kind = dos::FileKind::kRegular;
    info->size = static_cast<std::int64_t>(content_.size());
    info->link_count = 1;
    return dos::Status::Ok();
  }

  dos::Status Write(dos::FileId, const char*, std::size_t) override { return Unsupported(); }
  dos::Status Truncate(dos::FileId, std::int64_t) override { return Unsupported(); }
  dos::Status Sync(dos::FileId) override { return Unsupported(); }
  dos::Status ApplyAccess(dos::FileId, const dos::FileInfo&, bool*) override {
    return Unsupported();
  }
  dos::Status OpenDirectory(std::string_view, dos::FileId*) override { return Unsupported(); }
  dos::Status TryLock(dos::FileId, bool*) override { return Unsupported(); }
  // Returns at once, and MonotonicMillis stays at 0, so a wait measured by that clock never sees
  // time pass.
  void Pause(std::int64_t) override {}
  dos::Status FindWriters(dos::FileId, bool*) override { return Unsupported(); }
  dos::Status StatPath(std::string_view, dos::FileInfo*) override { return Unsupported(); }
  dos::Status Remove(std::string_view) override { return Unsupported(); }
  dos::Status Rename(std::string_view, std::string_view, dos::RenameMode) override {
    return Unsupported();
  }
  dos::Status SyncDirectoryOf(std::string_view) override { return Unsupported(); }
  dos::Status ResolveLinks(std::string_view, std::string*) override { return Unsupported(); }
  dos::Status FreeSpace(std::int64_t*) override { return Unsupported(); }
  dos::Status WriteConsole(std::string_view) override { return Unsupported(); }
  bool ConsoleIsTerminal() override { return false; }
  std::int64_t MonotonicMillis() override { return 0; }
  dos::SystemDateTime Now() override { return dos::SystemDateTime{}; }
  std::vector<std::string> EnvironmentBlock() override { return {}; }
  dos::Status RunCommand(std::string_view, std::string_view, std::uint16_t*) override {
    return Unsupported();
  }
  dos::MemoryBlock& Memory() override { return memory_; }

 private:
  static dos::Status Unsupported() { return dos::Status::Error(ENOSYS); }
  bool IsOpen(dos::FileId file) const { return open_ && file == kFile; }

  std::string_view content_;
  std::size_t chunk_;
  std::size_t position_ = 0;
  bool open_ = false;
  dos::DosMemoryModel memory_;
};

}  // namespace zavo::fuzzing

#endif  // ZAVO_FUZZ_MEMORY_PLATFORM_H_
