// PosixPlatform: the Platform of a POSIX system (Linux and the like).
//
// DOS names are translated on the way in: '\' becomes '/', and each part of a name that is not
// found as typed is looked up case-insensitively in its directory (first match in name order),
// so an upper-cased log path still finds a lower-case file. A part that matches nothing keeps
// its spelling, so a new file gets its name as given. Every file is opened close-on-exec, so the
// archiver child inherits none of them.
#ifndef ZAVO_DOS_POSIX_PLATFORM_H_
#define ZAVO_DOS_POSIX_PLATFORM_H_

#include <optional>
#include <string>
#include <string_view>

#include "dos/platform.h"

namespace zavo::dos {

class PosixPlatform : public Platform {
 public:
  // Ignores SIGPIPE for the process, so that a write to a closed pipe fails (EPIPE) like any
  // other failed write instead of ending the program; the archiver child gets it back.
  explicit PosixPlatform(MemoryBlock& memory);

  Status Open(std::string_view path, OpenMode mode, FileId* file) override;
  Status Read(FileId file, char* buffer, std::size_t size, std::size_t* got) override;
  Status Write(FileId file, const char* data, std::size_t size) override;
  Status WriteBoth(FileId file, std::string_view first, std::string_view second) override;
  Status Seek(FileId file, std::int64_t offset, SeekFrom from, std::int64_t* position) override;
  Status Truncate(FileId file, std::int64_t size) override;
  Status Sync(FileId file) override;
  void StartWriteBack(FileId file, std::int64_t offset, std::int64_t length) override;
  Status Close(FileId file) override;
  Status StatHandle(FileId file, FileInfo* info) override;
  Status ApplyAccess(FileId file, const FileInfo& model, AccessKept* kept) override;
  Status OpenDirectory(std::string_view path, FileId* file) override;
  Status TryLock(FileId file, bool* taken) override;
  void Pause(std::int64_t millis) override;
  Status FindWriters(FileId file, bool* found) override;
  Status NameWriter(FileId file, std::string* writer) override;
  Status HoldOpens(FileId file) override;
  Status ReleaseOpens(FileId file) override;
  Status HoldsOpens(FileId file, bool* holding) override;
  Status StatPath(std::string_view path, FileInfo* info) override;
  Status Remove(std::string_view path) override;
  Status StatAt(FileId directory, std::string_view path, FileInfo* info) override;
  Status RemoveAt(FileId directory, std::string_view path) override;
  Status OpenAt(FileId directory, std::string_view path, OpenMode mode, FileId* file) override;
  Status RenameAt(FileId directory, std::string_view from, std::string_view to,
                  RenameMode mode) override;
  Status LinkAt(FileId directory, std::string_view from, std::string_view to) override;
  Status Rename(std::string_view from, std::string_view to, RenameMode mode) override;
  Status Link(std::string_view from, std::string_view to) override;
  Status ListNames(std::string_view directory, std::vector<std::string>* names) override;
  Status SyncDirectoryOf(std::string_view path) override;
  Status ResolveLinks(std::string_view path, std::string* target) override;
  Status CheckAccess(std::string_view path, AccessKind kind) override;
  Status FreeSpace(std::string_view directory, std::int64_t* bytes) override;
  Status DirectoryName(std::string_view path, std::string* directory) override;
  Status StatLink(std::string_view path, FileInfo* info) override;
  Status ReadLink(std::string_view path, std::string* target) override;
  Status WritersOf(std::string_view path, Writers* writers) override;
  Status GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users, bool* known) override;
  std::string UserName(std::uint32_t user) override;
  std::string GroupName(std::uint32_t group) override;
  ProcessUser CurrentUser() override;
  Status FindUser(std::uint32_t user, UserEntry* entry) override;
  Status ActAs(std::uint32_t user, std::uint32_t group) override;
  Status WriteConsole(std::string_view data) override;
  bool ConsoleIsTerminal() override;
  std::int64_t MonotonicMillis() override;
  SystemDateTime Now() override;
  std::vector<std::string> EnvironmentBlock() override;
  Status RunCommand(std::string_view interpreter, std::string_view command,
                    std::uint32_t new_file_modes, std::uint32_t* completion) override;
  MemoryBlock& Memory() override { return memory_; }

  // The host name for a DOS-style name, as described above.
  static std::string HostName(std::string_view path);

 private:
  // A hold on opens that `file` had ends with its close (see posix_sharing.cpp).
  static void EndHoldOnClose(FileId file);

  MemoryBlock& memory_;
  int console_is_terminal_ = -1;  // -1 until asked
  // The effective user and group, asked once: only ActAs changes them.
  std::optional<ProcessUser> current_user_;
  // The user ActAs made the program act for: its archiver is kept apart (RunCommand).
  bool acting_for_user_ = false;
  UserEntry acting_user_;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_POSIX_PLATFORM_H_
