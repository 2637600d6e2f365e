// Platform: every operating-system service the program uses, behind one small interface.
//
// Nothing outside src/dos touches the operating system; everything goes through a Platform. The
// POSIX implementation lives in posix_platform.cpp; ForwardingPlatform passes every call on to
// another Platform so that a test can override a single call (a fixed clock, a free-space
// figure, a failing write). Names are DOS-style: '\' and '/' both separate directories, and the
// POSIX implementation looks each part up case-insensitively when it is not found as typed.
//
// Every call reports failure through its Status, which carries the host's error number (errno);
// DosErrorNumber() turns that into the number DOS would give. No call prints or ends the run.
// The Windows implementation (windows_platform.cpp) gives the same errno values, translated from
// the system's codes, so that the rest of the program is the same on both.
#ifndef ZAVO_DOS_PLATFORM_H_
#define ZAVO_DOS_PLATFORM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavo::dos {

// The system clock as the program sees it: the local date and time, read in one call.
// The local date and time as DOS reports them (date: year, month, day and day of the week;
// time: hours, minutes, seconds and hundredths).
struct SystemDateTime {
  int year = 1980;      // full year, e.g. 1995
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int day_of_week = 0;  // 0 = Sunday
  int hours = 0;        // 0..23
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time now.
  virtual SystemDateTime Now() = 0;
};

// A model of the program's DOS memory block, which the shell run shrinks before it starts a child
// and grows back afterwards. There is no such block on a modern system; the model answers as DOS
// would, and tests replace it to reach the refusals.
// A segment:offset address; its linear address is segment * 16 + offset.
struct SegmentedAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

class MemoryBlock {
 public:
  virtual ~MemoryBlock() = default;
  // The block's size in paragraphs (the word at offset 3 of its memory control block).
  virtual std::uint16_t BlockParagraphs() = 0;
  // The first byte above all heap memory in use, and the end of the heap.
  virtual SegmentedAddress HeapTop() = 0;
  virtual SegmentedAddress HeapEnd() = 0;
  virtual void SetHeapEnd(SegmentedAddress end) = 0;
  // Asks for the block to be resized to `paragraphs`. On success returns true; on failure returns
  // false and `paragraphs` receives the largest size that could be granted.
  virtual bool Resize(std::uint16_t& paragraphs) = 0;
};

// The outcome of a platform call: 0 for success, otherwise the host's error number (an errno
// value on every host, which the program's logic tests). Where the host's own code already is a
// DOS error number (Windows codes 1 to 88), the Status carries that number too, so the fatal
// line reports what DOS would.
class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  static constexpr Status Ok() { return Status(); }
  static constexpr Status Error(int host_error, int dos_error = 0) {
    return Status(host_error, dos_error);
  }
  constexpr bool ok() const { return host_error_ == 0; }
  constexpr int host_error() const { return host_error_; }
  // The DOS error number the host gave with the failure, 0 when it gave none.
  constexpr int dos_error() const { return dos_error_; }

 private:
  constexpr Status(int host_error, int dos_error)
      : host_error_(host_error), dos_error_(dos_error) {}
  int host_error_ = 0;
  int dos_error_ = 0;
};

// Whether a failed call was reading or writing data; EIO and a full disk differ between the two.
enum class IoDirection { kOther, kRead, kWrite };

// The system's own text for a host error ("No space left on device"), for a message.
std::string ErrorText(int host_error);

// The DOS error number for a host error (see the table in the README).
int DosErrorNumber(int host_error, IoDirection direction);
// The DOS number of a failed call: the one the host gave, else the table's for its error.
int DosErrorNumber(Status status, IoDirection direction);

// The position of the first character in `name` that the host refuses in a file name (on POSIX
// a NUL; on Windows also < > : " | ? * and control characters, a drive's colon apart); npos
// when there is none. Separators are no such characters.
std::size_t FirstRefusedNameCharacter(std::string_view name);

using FileId = int;

// Every mode but kCreateNew opens only a regular file: anything else (a FIFO, a device, a
// socket) is refused (EPERM; a directory EISDIR) without waiting on it, so that no name swapped
// for such a thing can stall a run.
enum class OpenMode {
  kRead,       // existing file, read only, positioned at the start
  kReadWrite,  // existing file, read and write
  kAppend,     // existing file, read and write; every write goes to the end of the file as it
               // is at that moment, whatever another program appended since the open
  kCreateNew,  // new file, exclusive: fails when the name exists; a link is never followed;
               // where files have permission bits, only its owner may read and write it
  // As kRead, but a symbolic link in the last part of the name is refused (ELOOP); on Windows
  // the same as kRead.
  kReadNoFollow,
};

enum class SeekFrom { kStart, kCurrent, kEnd };

enum class FileKind { kRegular, kDirectory, kLink, kOther };  // kLink from StatLink only

struct FileInfo {
  FileKind kind = FileKind::kOther;
  std::int64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;  // modification time, nanoseconds since the epoch
  bool owner_writable = false;   // DOS's read-only attribute is this bit, cleared
  std::uint64_t link_count = 0;
  std::uint32_t permissions = 0;  // the permission bits (owner, group, others; set-id, sticky)
  std::uint32_t owner = 0;        // the owning user and group
  std::uint32_t group = 0;
};

// Whether `a` and `b` describe the same file: the same device and inode.
inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Who may write a file or directory besides its owner, every way the system grants it: the
// permission bits and, where the file system keeps them, the entries of an access list.
struct Writers {
  std::vector<std::uint32_t> users;   // users that an access-list entry lets write
  std::vector<std::uint32_t> groups;  // groups that may write: the file's own, entries' groups
  bool everyone = false;              // every user may write
  bool unreadable = false;  // an access list that this build cannot read: anyone may write
};

// The writers that the permission bits of `info` alone give: its group when the group's write
// bit is set, everyone when the others' is.
inline Writers WritersByMode(const FileInfo& info) {
  Writers writers;
  if ((info.permissions & 0020) != 0) writers.groups.push_back(info.group);
  writers.everyone = (info.permissions & 0002) != 0;
  return writers;
}

// What ApplyAccess kept of the model besides its permission bits, which it always sets.
struct AccessKept {
  bool owner = true;
  bool group = true;
};

// What CheckAccess asks about a name.
enum class AccessKind {
  kExecute,  // run the file as a program
  kWrite,    // write the file; for a directory, create and remove files in it
};

// The user and group a process acts as, where the system gives files numeric owners.
struct ProcessUser {
  bool has_owners = false;  // false (Windows): no file has a user id, and the owner checks pass
  std::uint32_t user = 0;   // the effective user and group ids
  std::uint32_t group = 0;
  bool Superuser() const { return has_owners && user == 0; }
};

// The PATH of the archiver started for a user (RunCommand after ActAs), as a login of that user
// gets it.
inline constexpr std::string_view kLoginPath = "/usr/local/bin:/usr/bin:/bin";

// A user's entry in the system's user database.
struct UserEntry {
  std::string name;
  std::uint32_t group = 0;  // the primary group
  std::string home;
  std::string shell;
};

enum class RenameMode {
  kNoReplace,  // DOS rename: fails (EEXIST) when the new name exists
  kReplace,    // atomic replacement of an existing file
};

class Platform : public Clock {
 public:
  ~Platform() override = default;

  // Files. Open gives a handle that the other calls take; Close releases it.
  virtual Status Open(std::string_view path, OpenMode mode, FileId* file) = 0;
  // Reads up to `size` bytes; *got is 0 at the end of the file.
  virtual Status Read(FileId file, char* buffer, std::size_t size, std::size_t* got) = 0;
  // Writes all `size` bytes or fails.
  virtual Status Write(FileId file, const char* data, std::size_t size) = 0;
  // Writes `first` and then `second`, all of both or fails: in one call where the system has
  // one for it, as two writes by default.
  virtual Status WriteBoth(FileId file, std::string_view first, std::string_view second) {
    if (Status s = Write(file, first.data(), first.size()); !s.ok()) return s;
    return Write(file, second.data(), second.size());
  }
  virtual Status Seek(FileId file, std::int64_t offset, SeekFrom from, std::int64_t* position) = 0;
  virtual Status Truncate(FileId file, std::int64_t size) = 0;
  // Flushes the file's data to the disk (fsync). A failure is final: the data may be gone.
  virtual Status Sync(FileId file) = 0;
  // A hint: starts writing the given range of the file to the disk without waiting, so that a
  // later Sync has less left to do. Proves nothing; errors show at Sync. Does nothing by default.
  virtual void StartWriteBack(FileId /*file*/, std::int64_t /*offset*/, std::int64_t /*length*/) {}
  virtual Status Close(FileId file) = 0;
  virtual Status StatHandle(FileId file, FileInfo* info) = 0;
  // Gives the open file the permission bits of `model`, and its owner and group where this
  // process may set them, each on its own: an unprivileged process keeps the owner only when it
  // is the owner, and the group whenever it is a member of it. kept->owner or kept->group is
  // false for what it may not set; that is no failure, and the permission bits are still set.
  virtual Status ApplyAccess(FileId file, const FileInfo& model, AccessKept* kept) = 0;

  // Locks. OpenDirectory opens a directory so that it can be locked, or named in the calls
  // relative to it (StatAt, RemoveAt, OpenAt, RenameAt, LinkAt), and closed. A symbolic link in
  // the last part of `path` is followed, but where the system allows the directory is then
  // opened under the name the link holds, without following a link there: a link swapped in
  // after that lookup is refused (ELOOP), never entered.
  virtual Status OpenDirectory(std::string_view path, FileId* file) = 0;
  // Tries to take the exclusive lock of an open file or directory, without waiting: *taken is
  // false when another handle (of any process) holds it. The lock belongs to this handle and
  // goes with it: Close releases it, and so does the end of the process, however it ends, so a
  // killed run never leaves a lock behind. Fails with ENOLCK where the file system keeps no
  // locks (some network shares); the handle stays open and unlocked then.
  virtual Status TryLock(FileId file, bool* taken) = 0;
  // Waits about `millis` milliseconds (between two tries of a lock). MonotonicMillis shows it.
  virtual void Pause(std::int64_t millis) = 0;
  // Whether some process on this machine holds the open file open for writing, through any
  // name; *found is false when none does. Where the system can tell for every process (on Linux
  // a read lease: the file's owner or a privileged process, a file system with leases, `file`
  // open for reading only), every one counts, of any user and in any container; otherwise only
  // the processes this one may inspect are seen (every one for a privileged process). Processes
  // on other machines sharing the file over a network are not. Where the system offers no way to
  // look, *found is false.
  // A handle other than `file` itself counts: another of the run's own may be open for writing.
  virtual Status FindWriters(FileId file, bool* found) = 0;
  // One process that holds the open file open for writing, seen as FindWriters sees them, as
  // "NAME (process PID)" in *writer; empty when none is seen or the system cannot tell which
  // (the default).
  virtual Status NameWriter(FileId /*file*/, std::string* writer) {
    writer->clear();
    return Status::Ok();
  }

  // Holds off every other open of the file open on `file` (of any process, and of this one
  // through another handle) until ReleaseOpens: such an open waits meanwhile. Only a file that
  // no other handle holds open can be held. Fails with ENOTSUP where the system or the file
  // system cannot hold opens, and with EAGAIN or EACCES when this file cannot be held now.
  virtual Status HoldOpens(FileId /*file*/) { return Status::Error(ENOTSUP); }
  virtual Status ReleaseOpens(FileId /*file*/) { return Status::Ok(); }
  // Whether `file` still holds off other opens (see HoldOpens) with no open waiting: false once
  // the system has let a waiting open through (after its own bound), while one waits, and where
  // opens cannot be held (the default).
  virtual Status HoldsOpens(FileId /*file*/, bool* holding) {
    *holding = false;
    return Status::Ok();
  }
  // Whether a handle on a file stays whole (its reads, its position, its identity) when another
  // file is renamed over the file, or the file is renamed into place: true on POSIX; false on
  // Windows, whose replacement closes this program's handles on the file and opens them again
  // where it can. Where false, a run reads the log through a handle opened by its name.
  virtual bool HandlesSurviveRenames() { return true; }

  // Names. StatPath follows symbolic links.
  virtual Status StatPath(std::string_view path, FileInfo* info) = 0;
  // Deletes a file (never a directory); a file whose owner write bit is clear is refused (EACCES).
  virtual Status Remove(std::string_view path) = 0;
  // A handle open on a file that kReplace replaces goes on reading that file. Windows replaces
  // no open file: there the handle is opened again through a second name that Link gave the
  // file, and without one it reads as empty from then on.
  virtual Status Rename(std::string_view from, std::string_view to, RenameMode mode) = 0;
  // Gives the file `from` the second name `to` (a hard link), exclusively: fails (EEXIST) when
  // `to` exists. Fails (ENOSYS by default) where the system or file system has no such links.
  virtual Status Link(std::string_view /*from*/, std::string_view /*to*/) {
    return Status::Error(ENOSYS);
  }
  // The entry that the last part of `path` names in the directory open on `directory`
  // (OpenDirectory), looked up there and nowhere else, a symbolic link described itself (as
  // StatLink). By default, on a system without such calls (Windows), StatLink of `path`.
  virtual Status StatAt(FileId /*directory*/, std::string_view path, FileInfo* info) {
    return StatLink(path, info);
  }
  // Removes the file that the last part of `path` names from the directory open on `directory`,
  // refused as Remove refuses. By default, on a system without such calls, Remove of `path`.
  virtual Status RemoveAt(FileId /*directory*/, std::string_view path) { return Remove(path); }
  // Opens, as Open does (the same modes, refusals and case rules), the file that the last part
  // of `path` names in the directory open on `directory`, looked up there and nowhere else. By
  // default, on a system without such calls (Windows), Open of `path`, the directory's own name
  // joined with the file's.
  virtual Status OpenAt(FileId /*directory*/, std::string_view path, OpenMode mode, FileId* file) {
    return Open(path, mode, file);
  }
  // Renames, as Rename does, the entry the last part of `from` names in the directory open on
  // `directory` to the last part of `to` in that same directory. By default Rename by name.
  virtual Status RenameAt(FileId /*directory*/, std::string_view from, std::string_view to,
                          RenameMode mode) {
    return Rename(from, to, mode);
  }
  // Gives, as Link does, the file that the last part of `from` names in the directory open on
  // `directory` (never through a symbolic link) the second name that the last part of `to` gives
  // in that same directory. By default Link by name.
  virtual Status LinkAt(FileId /*directory*/, std::string_view from, std::string_view to) {
    return Link(from, to);
  }
  // The names of the entries of `directory` (a directory part as DOS names it, "" for the current
  // directory), in no order, without "." and "..". Fails (ENOSYS by default) where the system
  // cannot list them.
  virtual Status ListNames(std::string_view /*directory*/, std::vector<std::string>* names) {
    names->clear();
    return Status::Error(ENOSYS);
  }
  // Flushes the directory that holds `path` to the disk, so that a rename in it lasts.
  virtual Status SyncDirectoryOf(std::string_view path) = 0;
  // The name of the file that `path` finally denotes after every symbolic link is followed,
  // in host form; `path` itself when it is no link.
  virtual Status ResolveLinks(std::string_view path, std::string* target) = 0;
  // Whether the running user may do `kind` with `path` as the system would decide, without
  // trying it and without changing anything (EACCES when not). The dry run asks, and a run whose
  // lock file is refused; a host that cannot tell beforehand allows everything, as this default
  // does.
  virtual Status CheckAccess(std::string_view /*path*/, AccessKind /*kind*/) {
    return Status::Ok();
  }
  // Free bytes on the file system that holds the directory `directory` ("" for the current
  // directory).
  virtual Status FreeSpace(std::string_view directory, std::int64_t* bytes) = 0;
  // The full name of the directory that holds `path` (the current directory for a bare name or ""),
  // in host form, for a message. By default the directory part of `path` as given, or ".".
  virtual Status DirectoryName(std::string_view path, std::string* directory);

  // Owners and links. A system without numeric owners and links keeps these defaults: no
  // owners, no links, and no other user to act as.
  // As StatPath, but a symbolic link is described itself (kind kLink, its own owner).
  virtual Status StatLink(std::string_view path, FileInfo* info) { return StatPath(path, info); }
  // The name a symbolic link holds, as stored (relative to the link's directory unless it
  // starts with '/'); EINVAL for anything else.
  virtual Status ReadLink(std::string_view /*path*/, std::string* /*target*/) {
    return Status::Error(EINVAL);
  }
  // Who besides its owner may write `path` (links followed). By default WritersByMode of
  // StatPath: the permission bits alone.
  virtual Status WritersOf(std::string_view path, Writers* writers);
  // The users of `group` by the system's user database: those it lists as members and those
  // whose primary group it is. *known is false when the database holds no such group (the
  // default), and the list is empty then.
  virtual Status GroupMembers(std::uint32_t /*group*/, std::vector<std::uint32_t>* users,
                              bool* known) {
    users->clear();
    *known = false;
    return Status::Ok();
  }
  // The name of a user or a group in the system's database; empty when it has none (the
  // default).
  virtual std::string UserName(std::uint32_t /*user*/) { return {}; }
  virtual std::string GroupName(std::uint32_t /*group*/) { return {}; }
  // The user and group the process acts as now.
  virtual ProcessUser CurrentUser() { return {}; }
  // The entry of `user` in the user database; ENOENT when it has none.
  virtual Status FindUser(std::uint32_t /*user*/, UserEntry* /*entry*/) {
    return Status::Error(ENOENT);
  }
  // From now on, and for good, acts as `user` (who has an entry, FindUser) with `group` as its
  // primary group and the groups that the group database lists the user in as the others
  // (supplementary groups, then group, then user; real, effective and saved ids alike, so that
  // neither the program nor a child can take the old rights back). The handles the program
  // inherited, opened with the old rights, pass to no child from then on, and RunCommand starts
  // the child as a login of that user would be (see there). Only the superuser may.
  virtual Status ActAs(std::uint32_t /*user*/, std::uint32_t /*group*/) {
    return Status::Error(EPERM);
  }

  // Standard output.
  virtual Status WriteConsole(std::string_view data) = 0;
  virtual bool ConsoleIsTerminal() = 0;
  // Milliseconds of a monotonic clock, for gathering console writes on a terminal.
  virtual std::int64_t MonotonicMillis() = 0;

  // The process environment as NAME=value entries, in the order the system keeps them.
  virtual std::vector<std::string> EnvironmentBlock() = 0;
  // Runs `interpreter` with the arguments "-c" and `command` (on Windows "/C" and `command`)
  // and waits for it; an empty `interpreter` stands for the system's standard command
  // interpreter (/bin/sh on POSIX, the system directory's cmd.exe on Windows). The files and
  // directories the child creates get no permission bit outside `new_file_modes` (on POSIX its
  // umask takes the others away too, besides the program's own umask; Windows has no such bits).
  // On success *completion is the child's completion code. On POSIX: exit code in the low byte;
  // high byte 0 for a normal end, 1 when stopped by SIGINT, 2 by any other signal (low byte the
  // signal number). On Windows: the child's exit code whole, so that 9009 stays 9009 and a
  // multiple of 256 is no success.
  // Fails (e.g. ENOENT) when the interpreter cannot be started. While the child runs, the
  // program outlives an interrupt or quit signal from the terminal (as system(3)), and the child
  // starts with the signal dispositions the program was given, except that it never inherits an
  // ignored child-end signal, whose loss would make its end unreadable.
  // After ActAs (POSIX), the child is kept apart from the program: a session of its own without
  // a terminal, standard input from the null device, no descriptor but the standard three, the
  // environment of a login of the user (kLoginPath as PATH, the time zone and locale kept,
  // COMSPEC as `interpreter` when one is named) and its standard output and error through a
  // pipe that the program copies to its own standard output, control bytes escaped, until the
  // child has ended and the pipe holds nothing more.
  virtual Status RunCommand(std::string_view interpreter, std::string_view command,
                            std::uint32_t new_file_modes, std::uint32_t* completion) = 0;
  // The program's DOS memory block.
  virtual MemoryBlock& Memory() = 0;
};

// The platform of the machine the program runs on.
Platform& HostPlatform();

}  // namespace zavo::dos

#endif  // ZAVO_DOS_PLATFORM_H_
