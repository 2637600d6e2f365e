// WindowsPlatform: the Platform of a native Windows console program.
//
// Names and texts are bytes in the OEM code page, as on DOS (the log and the move command file
// are code page 437 bytes and stay untouched); a name is widened from the OEM code page only on
// its way to the system, and '/' is handed over as '\'. Windows itself finds names in any letter
// case. Errors come back as the errno values the rest of the program tests, with the system's
// own code as the DOS number where it is one (1 to 88) — except for a full disk, which reads as
// DOS's short write, 101, as on POSIX. Files are opened without inheritance, and a child gets
// only the standard handles.
#ifndef ZAVO_DOS_WINDOWS_PLATFORM_H_
#define ZAVO_DOS_WINDOWS_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/platform.h"

namespace zavo::dos {

class WindowsPlatform : public Platform {
 public:
  explicit WindowsPlatform(MemoryBlock& memory) : memory_(memory) {}

  Status Open(std::string_view path, OpenMode mode, FileId* file) override;
  // A replacement closes this program's handles on the file it replaces (Windows refuses it
  // otherwise) and opens them again only where it can: see ReleaseOwnHandles.
  bool HandlesSurviveRenames() override { return false; }
  Status Read(FileId file, char* buffer, std::size_t size, std::size_t* got) override;
  Status Write(FileId file, const char* data, std::size_t size) override;
  Status Seek(FileId file, std::int64_t offset, SeekFrom from, std::int64_t* position) override;
  Status Truncate(FileId file, std::int64_t size) override;
  Status Sync(FileId file) override;
  Status Close(FileId file) override;
  Status StatHandle(FileId file, FileInfo* info) override;
  Status ApplyAccess(FileId file, const FileInfo& model, AccessKept* kept) override;
  Status OpenDirectory(std::string_view path, FileId* file) override;
  Status TryLock(FileId file, bool* taken) override;
  void Pause(std::int64_t millis) override;
  Status FindWriters(FileId file, bool* found) override;
  Status StatPath(std::string_view path, FileInfo* info) override;
  Status Remove(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to, RenameMode mode) override;
  Status Link(std::string_view from, std::string_view to) override;
  Status ListNames(std::string_view directory, std::vector<std::string>* names) override;
  Status SyncDirectoryOf(std::string_view path) override;
  Status ResolveLinks(std::string_view path, std::string* target) override;
  Status FreeSpace(std::string_view directory, std::int64_t* bytes) override;
  Status DirectoryName(std::string_view path, std::string* directory) override;
  Status WriteConsole(std::string_view data) override;
  bool ConsoleIsTerminal() override;
  std::int64_t MonotonicMillis() override;
  SystemDateTime Now() override;
  std::vector<std::string> EnvironmentBlock() override;
  Status RunCommand(std::string_view interpreter, std::string_view command,
                    std::uint32_t new_file_modes, std::uint32_t* completion) override;
  MemoryBlock& Memory() override { return memory_; }

  // The command line the interpreter receives: `"interpreter" /C command`; for cmd.exe
  // `"interpreter" /S /C "command"`, so that cmd takes away exactly the quotes it adds and the
  // command arrives as written.
  static std::string InterpreterCommandLine(std::string_view interpreter, std::string_view command);

 private:
  MemoryBlock& memory_;
  struct OpenFile {
    void* handle = nullptr;    // nullptr for a free slot
    std::uint32_t access = 0;  // what the handle was opened for, to open it again the same way
    bool append = false;       // every write goes to the end of the file
    void* lock = nullptr;      // the semaphore of a held lock
    FileInfo released_info;    // what the handle showed when Rename closed it
    std::int64_t released_position = 0;  // and where it was
  };
  // A name that Link gave a file, with the file's identity: through it Rename opens again the
  // handles it had to close on that file.
  struct SecondName {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::wstring name;
  };
  Status Enter(void* handle, std::uint32_t access, bool append, FileId* file);
  std::vector<std::size_t> ReleaseOwnHandles(const std::wstring& target);
  void ReopenReleased(const std::vector<std::size_t>& released, const std::wstring& target,
                      bool replaced);

  std::vector<OpenFile> files_;  // FileId n is files_[n]
  std::vector<SecondName> second_names_;
  int console_is_terminal_ = -1;  // -1 until asked
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_WINDOWS_PLATFORM_H_
