// OutputFirstPlatform: the platform the run works through. Before each call that may block (on
// a slow disk, a network share, a lock) it writes out what the console still gathers for a
// terminal, so that "Working." and the dots show while the call waits, not after it.
#ifndef ZAVO_RUNTIME_OUTPUT_FIRST_PLATFORM_H_
#define ZAVO_RUNTIME_OUTPUT_FIRST_PLATFORM_H_

#include "dos/forwarding_platform.h"
#include "runtime/console.h"

namespace zavo::dos {

// Writes out the console's pending output and then hands the call on unchanged, returning the base
// class's result where there is one. Every override keeps that order, because output flushed after
// the call would appear only when the wait is over. An operation without an override here, such as
// the Seek that the line reader uses, gets no flush from this class, so a new call that can block
// needs its own override.
class OutputFirstPlatform : public ForwardingPlatform {
 public:
  OutputFirstPlatform(Platform& target, Console& console)
      : ForwardingPlatform(target), console_(console) {}

  Status Open(std::string_view path, OpenMode mode, FileId* file) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::Open(path, mode, file);
  }
  Status OpenAt(FileId directory, std::string_view path, OpenMode mode, FileId* file) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::OpenAt(directory, path, mode, file);
  }
  // A buffered reader comes here once per refill, not once per line, so the flush is requested at
  // most once for each block read.
  Status Read(FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::Read(file, buffer, size, got);
  }
  Status Write(FileId file, const char* data, std::size_t size) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::Write(file, data, size);
  }
  // Both parts go on in a single call after one flush; splitting them into two Write calls would
  // lose the joined write that LineWriter::WriteNow asks for.
  Status WriteBoth(FileId file, std::string_view first, std::string_view second) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::WriteBoth(file, first, second);
  }
  Status Truncate(FileId file, std::int64_t size) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::Truncate(file, size);
  }
  Status Sync(FileId file) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::Sync(file);
  }
  // There is no status to return, so a caller such as LineWriter::CountWritten learns nothing of a
  // failure here.
  void StartWriteBack(FileId file, std::int64_t offset, std::int64_t length) override {
    console_.FlushBeforeBlocking();
    ForwardingPlatform::StartWriteBack(file, offset, length);
  }
  Status Close(FileId file) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::Close(file);
  }
  Status OpenDirectory(std::string_view path, FileId* file) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::OpenDirectory(path, file);
  }
  Status TryLock(FileId file, bool* taken) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::TryLock(file, taken);
  }
  // The flush comes before the wait, so gathered text is not held back for the length of the
  // pause.
  void Pause(std::int64_t millis) override {
    console_.FlushBeforeBlocking();
    ForwardingPlatform::Pause(millis);
  }
  Status FindWriters(FileId file, bool* found) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::FindWriters(file, found);
  }
  Status StatPath(std::string_view path, FileInfo* info) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::StatPath(path, info);
  }
  Status Remove(std::string_view path) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::Remove(path);
  }
  Status Rename(std::string_view from, std::string_view to, RenameMode mode) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::Rename(from, to, mode);
  }
  Status SyncDirectoryOf(std::string_view path) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::SyncDirectoryOf(path);
  }
  Status FreeSpace(std::string_view directory, std::int64_t* bytes) override {
    console_.FlushBeforeBlocking();
    return ForwardingPlatform::FreeSpace(directory, bytes);
  }

 private:
  // Held by reference and not owned: the console must outlive this object, since every override
  // uses it.
  Console& console_;
};

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_OUTPUT_FIRST_PLATFORM_H_
