// DryRunPlatform: the platform of a dry run. Everything is read from the real system and nothing
// on it changes. A file the run creates exists only as a name and a size in memory (and its
// content, while KeepContentOfNewFiles asks for it); writes to an existing file are dropped; a
// deletion or a rename is checked as the system would check it (missing file, read-only file, a
// name that is taken) and then only recorded, so that later calls see the files as the real run
// would leave them. No command is ever run: only whether its interpreter could be started is
// checked.
#ifndef ZAVO_DOS_DRY_RUN_PLATFORM_H_
#define ZAVO_DOS_DRY_RUN_PLATFORM_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "dos/forwarding_platform.h"

namespace zavo::dos {

class DryRunPlatform : public ForwardingPlatform {
 public:
  explicit DryRunPlatform(Platform& target) : ForwardingPlatform(target) {}

  // While `keep` holds, a file the run creates keeps what is written to it and reads give it
  // back, also once it has replaced a real file by a rename: that file then reads as the new
  // content under each of its names (a link, another letter case). The automatic repair uses
  // this, so that the operation after it reads the repaired log as the real run does. Other new
  // files keep only their size, which spares the memory of a whole log.
  void KeepContentOfNewFiles(bool keep) { keep_content_ = keep; }

  Status Open(std::string_view path, OpenMode mode, FileId* file) override;
  Status Read(FileId file, char* buffer, std::size_t size, std::size_t* got) override;
  Status Write(FileId file, const char* data, std::size_t size) override;
  // As two writes, each of them dropped or counted as above.
  Status WriteBoth(FileId file, std::string_view first, std::string_view second) override {
    return Platform::WriteBoth(file, first, second);
  }
  Status Seek(FileId file, std::int64_t offset, SeekFrom from, std::int64_t* position) override;
  Status Truncate(FileId file, std::int64_t size) override;
  Status Sync(FileId file) override;
  void StartWriteBack(FileId file, std::int64_t offset, std::int64_t length) override;
  Status Close(FileId file) override;
  Status StatHandle(FileId file, FileInfo* info) override;
  // Changes nothing on disk; a new file takes the model's permission bits, owner and group for
  // what later calls see. Owner and group count as kept (whether they could be is not foreseen).
  Status ApplyAccess(FileId file, const FileInfo& model, AccessKept* kept) override;
  // An imagined file is locked by this run alone, and written by no other program.
  Status TryLock(FileId file, bool* taken) override;
  Status FindWriters(FileId file, bool* found) override;
  Status HoldOpens(FileId file) override;
  Status ReleaseOpens(FileId file) override;
  Status HoldsOpens(FileId file, bool* holding) override;
  Status StatPath(std::string_view path, FileInfo* info) override;
  Status Remove(std::string_view path) override;
  // A file the run imagined or removed is seen as StatLink sees it.
  Status StatAt(FileId directory, std::string_view path, FileInfo* info) override;
  // Imagined as Remove of `path`: nothing on disk changes.
  Status RemoveAt(FileId /*directory*/, std::string_view path) override { return Remove(path); }
  // As Open of `path`, creating nothing; an existing file opens for real through `directory`.
  Status OpenAt(FileId directory, std::string_view path, OpenMode mode, FileId* file) override;
  Status Rename(std::string_view from, std::string_view to, RenameMode mode) override;
  // Imagined as Rename of the two names: nothing on disk changes.
  Status RenameAt(FileId /*directory*/, std::string_view from, std::string_view to,
                  RenameMode mode) override {
    return Rename(from, to, mode);
  }
  // Makes no second name: as on a file system without hard links.
  Status Link(std::string_view /*from*/, std::string_view /*to*/) override {
    return Status::Error(ENOSYS);
  }
  Status LinkAt(FileId /*directory*/, std::string_view /*from*/, std::string_view /*to*/) override {
    return Status::Error(ENOSYS);
  }
  Status SyncDirectoryOf(std::string_view path) override;
  Status ResolveLinks(std::string_view path, std::string* target) override;
  // A file the run imagined or removed is seen as the run would leave it: no link.
  Status StatLink(std::string_view path, FileInfo* info) override;
  Status WritersOf(std::string_view path, Writers* writers) override;
  Status ReadLink(std::string_view path, std::string* target) override;
  // Runs nothing, since a command could change anything: fails as the real call would when the
  // interpreter named is not there (ENOENT) or may not be run (EACCES), or when the system
  // would not start it as far as its first bytes tell (CheckProgramStarts), and otherwise (the
  // standard shell included) reports a completion code: on POSIX 127, the shell's "not found",
  // when the command's program (CommandProgram) is found nowhere on PATH, else 0.
  Status RunCommand(std::string_view interpreter, std::string_view command,
                    std::uint32_t new_file_modes, std::uint32_t* completion) override;

 private:
  // A file that exists only in this run's imagination.
  struct ImaginedFile {
    std::int64_t size = 0;
    std::uint64_t serial = 0;  // stands in for the inode
    bool keeps_content = false;
    std::string content;  // what was written, when the file keeps it
    FileInfo access;      // the permission bits, owner and group it was given
  };
  struct ImaginedHandle {
    std::string key;
    std::int64_t position = 0;
    bool append = false;
  };
  enum class Presence { kImagined, kRemoved, kReal };

  // A name as the run spells it, with '\\' and '/' alike (and on Windows any ASCII case): the
  // operations name each file they make the same way every time.
  static std::string Key(std::string_view path);
  // Whether the directory that holds `path` exists and the user may create and remove files in
  // it (ENOENT, ENOTDIR or EACCES when not), as a creation, deletion or rename there needs.
  Status DirectoryTakesChanges(std::string_view path);
  // The key of the file `path` denotes: once a real file was replaced by a file with content,
  // a path that leads to it through a link or another letter case gets its key.
  std::string KeyFor(std::string_view path);
  Presence PresenceOf(const std::string& key) const;
  // Whether `path` names a file as the run would see it, and its information.
  Status Look(std::string_view path, FileInfo* info);
  void Imagine(const std::string& key, std::int64_t size);
  ImaginedHandle* Imagined(FileId file);

  std::map<std::string, ImaginedFile> files_;
  std::set<std::string> removed_;   // real files the run has deleted
  std::set<std::string> replaced_;  // real files replaced by a file with content (host names)
  bool keep_content_ = false;
  std::map<FileId, ImaginedHandle> handles_;
  std::set<FileId> writes_dropped_;  // real files opened for writing
  FileId next_handle_ = 1 << 24;     // far above any descriptor the system hands out
  std::uint64_t next_serial_ = 1;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_DRY_RUN_PLATFORM_H_
