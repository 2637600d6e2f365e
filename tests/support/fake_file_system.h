// FakeFileSystem: an in-memory Platform with a model of what survives a power loss.
//
// Files live in directories ("NAME" in the current directory, or "DIR/NAME"); names are found
// as typed first, then ignoring letter case. Each file has its durable content (what the disk
// holds) and its current content (what a reader sees); Sync makes the current content durable.
// A directory entry made by a create, a rename or a remove is durable only after
// SyncDirectoryOf for that directory. Crash() is the power loss: every file goes back to its
// durable content and every directory to its durable entries, so a rename that was not followed
// by a directory flush is undone, and every handle is gone.
//
// Locks belong to handles and go with them (Close, Crash, DropHandles); Pause moves the
// monotonic clock on; a writer is any handle open for writing. Owner changes are always allowed.
//
// There are no links and one file system; free space is plentiful, the clock is fixed, the
// environment holds COMSPEC=/bin/sh, and RunCommand records the command and reports a child
// that ended with exit code 0.
#ifndef ZAVO_TESTS_SUPPORT_FAKE_FILE_SYSTEM_H_
#define ZAVO_TESTS_SUPPORT_FAKE_FILE_SYSTEM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_memory_model.h"
#include "dos/platform.h"

namespace zavo::testing {

class FakeFileSystem : public dos::Platform {
 public:
  FakeFileSystem();

  // Test set-up and inspection, outside any run.
  // A durable file (content and directory entry already on the disk).
  void Put(std::string_view name, std::string_view content, bool owner_writable = true);
  void MakeDirectory(std::string_view name);
  // The current content of a regular file; nothing when no file has that name.
  std::optional<std::string> Content(std::string_view name) const;
  // Every name in use, in name order.
  std::vector<std::string> Names() const;
  // The power loss described above.
  void Crash();
  // The end of the process without a power loss: handles go, the data written stays.
  void DropHandles();

  std::string output;                 // everything written to the console, as ConsoleText()
  std::vector<std::string> commands;  // every command run, in order
  dos::SystemDateTime now;
  // The most bytes one Read hands out, so that a reader can be made to refill at every place.
  std::size_t largest_read = SIZE_MAX;

  // Platform.
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override;
  dos::Status Read(dos::FileId file, char* buffer, std::size_t size, std::size_t* got) override;
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override;
  dos::Status Seek(dos::FileId file, std::int64_t offset, dos::SeekFrom from,
                   std::int64_t* position) override;
  dos::Status Truncate(dos::FileId file, std::int64_t size) override;
  dos::Status Sync(dos::FileId file) override;
  dos::Status Close(dos::FileId file) override;
  dos::Status StatHandle(dos::FileId file, dos::FileInfo* info) override;
  dos::Status ApplyAccess(dos::FileId file, const dos::FileInfo& model,
                          dos::AccessKept* kept) override;
  dos::Status OpenDirectory(std::string_view path, dos::FileId* file) override;
  dos::Status TryLock(dos::FileId file, bool* taken) override;
  void Pause(std::int64_t millis) override { millis_ += millis; }
  dos::Status FindWriters(dos::FileId file, bool* found) override;
  dos::Status StatPath(std::string_view path, dos::FileInfo* info) override;
  dos::Status Remove(std::string_view path) override;
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override;
  dos::Status Link(std::string_view from, std::string_view to) override;
  dos::Status ListNames(std::string_view directory, std::vector<std::string>* names) override;
  dos::Status SyncDirectoryOf(std::string_view path) override;
  dos::Status ResolveLinks(std::string_view path, std::string* target) override;
  dos::Status FreeSpace(std::string_view directory, std::int64_t* bytes) override;
  dos::Status WriteConsole(std::string_view data) override;
  bool ConsoleIsTerminal() override { return false; }
  std::int64_t MonotonicMillis() override { return millis_; }
  dos::SystemDateTime Now() override { return now; }
  std::vector<std::string> EnvironmentBlock() override { return {"COMSPEC=/bin/sh"}; }
  dos::Status RunCommand(std::string_view interpreter, std::string_view command,
                         std::uint32_t new_file_modes, std::uint32_t* completion) override;
  dos::MemoryBlock& Memory() override { return memory_; }

 private:
  struct Node {
    bool directory = false;
    bool owner_writable = true;
    std::string current;
    std::string durable;
    std::int64_t modified = 0;
    std::uint32_t permissions = 0644;
  };
  struct Handle {
    std::uint64_t node = 0;
    std::int64_t position = 0;
    bool readable = false;
    bool writable = false;
    bool appending = false;
    bool locked = false;
  };
  using Entries = std::map<std::string, std::uint64_t>;  // full name -> node

  // The name under which `path` is known ('\' taken as '/'), or nothing.
  std::optional<std::string> Find(const Entries& entries, std::string_view path) const;
  // The name a new entry for `path` gets: an existing one's, else `path` as typed.
  std::string NameFor(std::string_view path) const;
  std::uint64_t NewNode(bool directory);
  Handle* HandleOf(dos::FileId file);
  void Touch(Node& node);
  void FillInfo(std::uint64_t id, dos::FileInfo* info) const;

  std::map<std::uint64_t, Node> nodes_;
  Entries entries_;          // as a reader sees them now
  Entries durable_entries_;  // as the disk holds them
  std::map<dos::FileId, Handle> handles_;
  std::uint64_t next_node_ = 1;
  dos::FileId next_handle_ = 3;
  std::int64_t clock_ = 1;  // modification times: one tick per change
  std::int64_t millis_ = 0;
  dos::DosMemoryModel memory_;
};

// The name and current content of every regular file, as FilesIn gives them for a directory.
std::map<std::string, std::string> FilesIn(const FakeFileSystem& fake);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_FAKE_FILE_SYSTEM_H_
