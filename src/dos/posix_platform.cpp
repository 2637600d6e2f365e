// The POSIX implementation of the platform services.
#include "dos/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#if __has_include(<sys/uio.h>)
#include <sys/uio.h>
#endif
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos/posix_child.h"

extern char** environ;

namespace zavo::dos {
namespace {

Status LastError() { return Status::Error(errno == 0 ? EIO : errno); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Calls `each` with the name of every entry of `directory` ("" for the current one) but "." and
// ".."; false (errno set) when the directory cannot be opened. The entries are read from the
// system in 32 KiB batches, as readdir does, without the stat of the directory that opendir
// makes first. A read that fails ends the listing, as it ends readdir's.
template <typename Each>
bool ForEachEntry(const std::string& directory, Each each) {
  const int fd = open(directory.empty() ? "." : directory.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  alignas(alignof(struct dirent64)) char buffer[32768];
  for (;;) {
    const ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (entry->d_ino != 0 && name != "." && name != "..") each(name);
    }
  }
  close(fd);
  return true;
}

// The first entry of `directory` (in name order) that equals `part` but for letter case.
bool FindIgnoringCase(const std::string& directory, std::string_view part, std::string* found) {
  bool any = false;
  ForEachEntry(directory, [&](std::string_view name) {
    if (!SameIgnoringCase(name, part)) return;
    if (!any || name < std::string_view(*found)) *found = std::string(name);
    any = true;
  });
  return any;
}

void FillInfo(const struct stat& st, FileInfo* info) {
  if (S_ISREG(st.st_mode)) {
    info->kind = FileKind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    info->kind = FileKind::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    info->kind = FileKind::kLink;
  } else {
    info->kind = FileKind::kOther;
  }
  info->size = static_cast<std::int64_t>(st.st_size);
  info->device = static_cast<std::uint64_t>(st.st_dev);
  info->inode = static_cast<std::uint64_t>(st.st_ino);
  info->modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  info->owner_writable = (st.st_mode & S_IWUSR) != 0;
  info->link_count = static_cast<std::uint64_t>(st.st_nlink);
  info->permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info->owner = static_cast<std::uint32_t>(st.st_uid);
  info->group = static_cast<std::uint32_t>(st.st_gid);
}

std::string ParentDirectory(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

// Whether `st` is a file that may not be deleted or replaced: its owner write bit is clear, as
// DOS refuses a file with the read-only attribute (root included).
bool ReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

constexpr std::string_view kStandardShell = "/bin/sh";

// How far the heap grows at a time (see the constructor).
constexpr int kHeapStep = 2 << 20;

// Marks every descriptor above the standard three close-on-exec: those the program inherited
// were opened with its old rights, and no child of the user it now acts as may have them.
void KeepInheritedHandlesFromChildren() {
  std::vector<int> open_handles;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') {
        open_handles.push_back(std::atoi(entry->d_name));
      }
    }
    closedir(dir);
  } else {
    const long most = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < most; ++fd) open_handles.push_back(fd);
  }
  for (int fd : open_handles) {
    if (fd <= STDERR_FILENO) continue;
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) (void)fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// Whether the program was started with SIGPIPE ignored: then its child starts so too.
bool sigpipe_ignored_at_start = false;

// Starts `program` with the signals of `to_default` at their default and no file mode outside
// `new_file_modes`; kept apart as `apart` prepared it, when given. 0 or the error number.
int Spawn(const std::string& program, char* const argv[], const sigset_t& to_default,
          std::uint32_t new_file_modes, ChildApart* apart, pid_t* child) {
  // A system that cannot give the child a session of its own does not start it at all.
  const short apart_flags = apart != nullptr ? ChildApart::SpawnFlags() : 0;
  if (apart != nullptr && apart_flags == 0) return ENOSYS;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &to_default);
  posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF | apart_flags));
  // The child inherits the umask; the program's own is back as soon as the child has started
  // (it is only set again when the child's differs).
  const mode_t program_umask = umask(0);
  const mode_t child_umask = program_umask | (~static_cast<mode_t>(new_file_modes) & 0777);
  umask(child_umask);
  const int spawn_error =
      posix_spawn(child, program.c_str(), apart != nullptr ? apart->actions() : nullptr,
                  &attributes, argv, apart != nullptr ? apart->environment() : environ);
  if (child_umask != program_umask) umask(program_umask);
  posix_spawnattr_destroy(&attributes);
  return spawn_error;
}

// As system(3) does: while the child runs, Ctrl-C and Ctrl-\ are the child's to act on, and
// the program stays to report its end. SIGCHLD goes to its default, since an inherited "ignore"
// would have the child reaped unseen and its end unreadable. Restore() gives the program's own
// dispositions back.
class SignalsWhileChildRuns {
 public:
  SignalsWhileChildRuns() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction by_default = ignore;
    by_default.sa_handler = SIG_DFL;
    sigaction(SIGINT, &ignore, &old_interrupt_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
    sigaction(SIGCHLD, &by_default, &old_child_);
  }
  SignalsWhileChildRuns(const SignalsWhileChildRuns&) = delete;
  SignalsWhileChildRuns& operator=(const SignalsWhileChildRuns&) = delete;

  // The terminal's signals the child would have had (those the program did not ignore).
  sigset_t FromTerminal() const {
    sigset_t from_terminal;
    sigemptyset(&from_terminal);
    if (old_interrupt_.sa_handler != SIG_IGN) sigaddset(&from_terminal, SIGINT);
    if (old_quit_.sa_handler != SIG_IGN) sigaddset(&from_terminal, SIGQUIT);
    return from_terminal;
  }
  // The child starts with the signal dispositions the program itself was given, but SIGCHLD:
  // the signals it starts at their default.
  sigset_t ChildDefaults() const {
    sigset_t to_default;
    sigemptyset(&to_default);
    sigaddset(&to_default, SIGCHLD);
    if (!sigpipe_ignored_at_start) sigaddset(&to_default, SIGPIPE);
    const sigset_t from_terminal = FromTerminal();
    sigorset(&to_default, &to_default, &from_terminal);
    return to_default;
  }
  void Restore() const {
    sigaction(SIGINT, &old_interrupt_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
    sigaction(SIGCHLD, &old_child_, nullptr);
  }

 private:
  struct sigaction old_interrupt_ {};
  struct sigaction old_quit_ {};
  struct sigaction old_child_ {};
};

// Waits for `child` to end; 0 or the error number of the wait.
int WaitFor(pid_t child, int* wait_status) {
  while (waitpid(child, wait_status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The completion code of RunCommand for a wait status.
std::uint32_t CompletionCode(int wait_status) {
  if (WIFEXITED(wait_status)) return static_cast<std::uint32_t>(WEXITSTATUS(wait_status) & 0xFF);
  if (!WIFSIGNALED(wait_status)) return 0x200;
  const int signal_number = WTERMSIG(wait_status);
  const unsigned kind = signal_number == SIGINT ? 1 : 2;
  return static_cast<std::uint32_t>((kind << 8) | (signal_number & 0xFF));
}

// The names this program gives its own files, always spelt exactly so: the temporary files, the
// records and lock files beside a log (whose name follows the stem) and the split's halves before
// they take their places (ZAVOnnnn.SP1 and .SP2). Only ever made by a run, in upper case, they are
// looked up as spelt: on a case-sensitive directory another spelling is a file that no run made,
// which a run must neither reuse nor remove; a directory that folds case finds any spelling by the
// exact lookup itself.
bool IsOwnName(std::string_view part) {
  if (part == "ZAVOLOG.TMP" || part == "MOVELOG.TMP" || part == "ZAVOLCK") return true;
  for (const std::string_view stem : {"ZAVOARC.", "ZAVOLCK.", "ZAVOLIB.", "ZAVOREC."}) {
    if (part.size() > stem.size() && part.starts_with(stem)) return true;
  }
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return part.size() == 12 && part.starts_with("ZAVO") && std::all_of(&part[4], &part[8], digit) &&
         (part.ends_with(".SP1") || part.ends_with(".SP2"));
}

// What the lookup of a name learnt about its last part: nothing (it was not looked at, or not as
// a whole), found (`last_stat` holds its lstat), or missing (neither as spelt nor in any case).
enum class Seen { kNotLooked, kFound, kMissing };

struct Resolved {
  std::string name;
  Seen last = Seen::kNotLooked;
  struct stat last_stat {};
};

// A name of several parts that is there as spelt needs no part looked up on its own: one lstat
// of the whole name finds every directory on the way as spelt too. Only a name whose parts are
// all plain (no empty part, a last part to look at, not one of the program's own names, which
// are never looked up) is tried so; any other, or one not found as spelt, is looked up part by
// part.
bool FoundAsSpelt(const std::string& typed, Resolved* resolved) {
  const std::size_t slash = typed.find_last_of('/');
  if (slash == std::string::npos || slash == 0 || typed.find("//") != std::string::npos) {
    return false;  // one part: the look at that part is the only lstat anyway
  }
  const std::string_view last = std::string_view(typed).substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || IsOwnName(last)) return false;
  if (lstat(typed.c_str(), &resolved->last_stat) != 0) return false;
  resolved->name = typed;
  resolved->last = Seen::kFound;
  return true;
}

// The host name for a DOS-style name (see posix_platform.h), with what was learnt on the way
// about its last part, so that a call on the name need not look it up again.
Resolved Resolve(std::string_view path) {
  std::string typed(path);
  std::replace(typed.begin(), typed.end(), '\\', '/');
  Resolved resolved;
  if (FoundAsSpelt(typed, &resolved)) return resolved;
  std::string& result = resolved.name;
  std::size_t start = 0;
  if (!typed.empty() && typed[0] == '/') {
    result.push_back('/');
    start = 1;
  }
  bool resolving = true;
  while (start <= typed.size()) {
    std::size_t end = typed.find('/', start);
    if (end == std::string::npos) end = typed.size();
    const std::string_view part = std::string_view(typed).substr(start, end - start);
    const bool last = end == typed.size();
    resolved.last = Seen::kNotLooked;
    if (!part.empty()) {
      std::string candidate = result;
      candidate.append(part);
      if (resolving && part != "." && part != ".." && !(last && IsOwnName(part))) {
        std::string found;
        if (lstat(candidate.c_str(), &resolved.last_stat) == 0) {
          resolved.last = Seen::kFound;
        } else if (const bool absent = errno == ENOENT;
                   FindIgnoringCase(result.empty() ? "." : result, part, &found)) {
          candidate = result;
          candidate.append(found);
        } else {
          resolving = false;  // nothing below a missing part can be found either
          if (absent) resolved.last = Seen::kMissing;
        }
      }
      result = std::move(candidate);
      if (!last) result += '/';
    }
    start = end + 1;
  }
  return resolved;
}

// Makes sure `resolved.last_stat` holds the lstat of its name, looking it up unless the lookup
// already did; false (with errno set) when the name is not there.
bool LinkStat(Resolved& resolved) {
  if (resolved.last == Seen::kMissing) {
    errno = ENOENT;
    return false;
  }
  if (resolved.last == Seen::kFound) return true;
  if (lstat(resolved.name.c_str(), &resolved.last_stat) != 0) return false;
  resolved.last = Seen::kFound;
  return true;
}

}  // namespace

PosixPlatform::PosixPlatform(MemoryBlock& memory) : memory_(memory) {
  // The heap grows in steps that hold a run's buffers (two or three of 256 KiB, and the texts)
  // at once, and is not given back in between: a few calls for the memory instead of one for
  // each buffer. Pages that are never touched take no memory.
  mallopt(M_TOP_PAD, kHeapStep);
  mallopt(M_TRIM_THRESHOLD, kHeapStep);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  if (sigaction(SIGPIPE, &ignore, &previous) == 0) {
    sigpipe_ignored_at_start = previous.sa_handler == SIG_IGN;
  }
}

std::string PosixPlatform::HostName(std::string_view path) { return Resolve(path).name; }

namespace {

// The open(2) flags of `mode`. An existing file opens without waiting (O_NONBLOCK), so that a
// FIFO or a device put in its place cannot hold the run, and never becomes the run's terminal.
int OpenFlags(OpenMode mode) {
  constexpr int kExisting = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case OpenMode::kRead:
      return kExisting | O_RDONLY;
    case OpenMode::kReadNoFollow:
      return kExisting | O_RDONLY | O_NOFOLLOW;
    case OpenMode::kReadWrite:
      return kExisting | O_RDWR;
    case OpenMode::kAppend:
      return kExisting | O_RDWR | O_APPEND;
    case OpenMode::kCreateNew:
      break;
  }
  return O_CLOEXEC | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
}

// Why the existing file open on `fd` in `mode` (with `flags`) is refused, 0 when it is not (and
// then it no longer reads and writes without waiting): anything but a regular file, and writing to
// a file whose owner write bit is clear, as DOS refuses a read-only file, also to root.
int RefusalOf(int fd, OpenMode mode, int flags) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno == 0 ? EIO : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EPERM;
  const bool writing = mode == OpenMode::kReadWrite || mode == OpenMode::kAppend;
  if (writing && (st.st_mode & S_IWUSR) == 0) return EACCES;
  // A regular file reads and writes as a blocking one again (F_SETFL takes only the flags that
  // may change from `flags`; the others stay as opened).
  if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno == 0 ? EIO : errno;
  return 0;
}

// Opens `name` with `flags` but waiting, once an open without waiting found another process's
// hold on its opens (a lease: EWOULDBLOCK), as every open of it waited before: through a handle
// that opens nothing (O_PATH), checked to be a regular file, then opened again through the
// process's own name of that handle, so that no name is looked up twice.
int OpenWaitingForHold(const std::string& name, int flags) {
#ifdef O_PATH
  const int path = open(name.c_str(), O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
  if (path < 0) return -1;
  struct stat st;
  int fd = -1;
  const bool seen = fstat(path, &st) == 0;
  if (seen && S_ISREG(st.st_mode)) {
    // That name is a link to the handle's file itself: O_NOFOLLOW would refuse it.
    fd =
        open(("/proc/self/fd/" + std::to_string(path)).c_str(), flags & ~(O_NONBLOCK | O_NOFOLLOW));
    // Without the process's names of its handles (no /proc), the hold stays in the way.
    if (fd < 0 && errno == ENOENT) errno = EWOULDBLOCK;
  } else if (seen) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EPERM;
  }
  const int error = errno;
  close(path);
  errno = error;
  return fd;
#else
  (void)name;
  (void)flags;
  errno = EWOULDBLOCK;
  return -1;
#endif
}

}  // namespace

Status PosixPlatform::Open(std::string_view path, OpenMode mode, FileId* file) {
  const int flags = OpenFlags(mode);
  // A file that is there as spelt is what the lookup would find, so it is opened so at once; only
  // a name that is not, or one to be made (which may be there in another case), is looked up.
  std::string name;
  int fd = -1;
  if (mode != OpenMode::kCreateNew) {
    name = std::string(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    fd = open(name.c_str(), flags);
  }
  // A new file starts readable by its owner alone: every file a run creates holds callers'
  // data, and gets the log's access once it is open (another user who opened it in between
  // could read on through that handle whatever it later holds).
  if (fd < 0 && (mode == OpenMode::kCreateNew || errno == ENOENT || errno == ENOTDIR)) {
    name = HostName(path);
    fd = open(name.c_str(), flags, 0600);
  }
  if (fd < 0 && errno == EWOULDBLOCK) fd = OpenWaitingForHold(name, flags);
  if (fd < 0) return LastError();
  if (mode != OpenMode::kCreateNew) {
    const int refused = RefusalOf(fd, mode, flags);
    if (refused != 0) {
      close(fd);
      return Status::Error(refused);
    }
  }
  *file = fd;
  return Status::Ok();
}

Status PosixPlatform::Read(FileId file, char* buffer, std::size_t size, std::size_t* got) {
  for (;;) {
    const ssize_t n = read(file, buffer, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return Status::Ok();
    }
    if (errno != EINTR) return LastError();
  }
}

Status PosixPlatform::Write(FileId file, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(file, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

Status PosixPlatform::WriteBoth(FileId file, std::string_view first, std::string_view second) {
#if __has_include(<sys/uio.h>)
  iovec pieces[2] = {{const_cast<char*>(first.data()), first.size()},
                     {const_cast<char*>(second.data()), second.size()}};
  ssize_t n = -1;
  do {
    n = writev(file, pieces, 2);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return LastError();
  // What a short write left goes through Write.
  const std::size_t done = static_cast<std::size_t>(n);
  if (done < first.size()) {
    if (Status s = Write(file, first.data() + done, first.size() - done); !s.ok()) return s;
    return Write(file, second.data(), second.size());
  }
  const std::size_t second_done = done - first.size();
  return Write(file, second.data() + second_done, second.size() - second_done);
#else
  return Platform::WriteBoth(file, first, second);
#endif
}

Status PosixPlatform::Seek(FileId file, std::int64_t offset, SeekFrom from,
                           std::int64_t* position) {
  const int whence = from == SeekFrom::kStart     ? SEEK_SET
                     : from == SeekFrom::kCurrent ? SEEK_CUR
                                                  : SEEK_END;
  const off_t result = lseek(file, static_cast<off_t>(offset), whence);
  if (result < 0) return LastError();
  *position = static_cast<std::int64_t>(result);
  return Status::Ok();
}

Status PosixPlatform::Truncate(FileId file, std::int64_t size) {
  if (ftruncate(file, static_cast<off_t>(size)) != 0) return LastError();
  return Status::Ok();
}

Status PosixPlatform::Sync(FileId file) {
  if (fsync(file) != 0) return LastError();
  return Status::Ok();
}

void PosixPlatform::StartWriteBack(FileId file, std::int64_t offset, std::int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  (void)sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(length),
                        SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)length;
#endif
}

Status PosixPlatform::Close(FileId file) {
  // A close interrupted by a signal has still released the descriptor on Linux: never retry it.
  const int closed = close(file);
  const int error = errno;
  // The descriptor is gone, and with it any hold on opens it had (only now may SIGIO count).
  EndHoldOnClose(file);
  if (closed != 0 && error != EINTR) return Status::Error(error == 0 ? EIO : error);
  return Status::Ok();
}

Status PosixPlatform::StatHandle(FileId file, FileInfo* info) {
  struct stat st;
  if (fstat(file, &st) != 0) return LastError();
  FillInfo(st, info);
  return Status::Ok();
}

Status PosixPlatform::StatPath(std::string_view path, FileInfo* info) {
  const Resolved resolved = Resolve(path);
  if (resolved.last == Seen::kMissing) return Status::Error(ENOENT);
  // What the lookup found is the answer, unless it is a link to follow.
  struct stat st = resolved.last_stat;
  if ((resolved.last != Seen::kFound || S_ISLNK(st.st_mode)) &&
      stat(resolved.name.c_str(), &st) != 0) {
    return LastError();
  }
  FillInfo(st, info);
  return Status::Ok();
}

Status PosixPlatform::Remove(std::string_view path) {
  Resolved resolved = Resolve(path);
  if (!LinkStat(resolved)) return LastError();
  const struct stat& st = resolved.last_stat;
  if (S_ISDIR(st.st_mode)) return Status::Error(EACCES);
  if (ReadOnlyFile(st)) return Status::Error(EACCES);
  if (unlink(resolved.name.c_str()) != 0) return LastError();
  return Status::Ok();
}

// The last part of the host name `name`: the entry that a call relative to its directory's handle
// looks up.
static std::string LastPart(const std::string& name) {
  return name.substr(name.find_last_of('/') + 1);
}

Status PosixPlatform::StatAt(FileId directory, std::string_view path, FileInfo* info) {
  struct stat st;
  if (fstatat(directory, LastPart(HostName(path)).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return LastError();
  }
  FillInfo(st, info);
  return Status::Ok();
}

Status PosixPlatform::RemoveAt(FileId directory, std::string_view path) {
  const std::string name = LastPart(HostName(path));
  struct stat st;
  if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  if (S_ISDIR(st.st_mode)) return Status::Error(EACCES);
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return Status::Error(EACCES);
  if (unlinkat(directory, name.c_str(), 0) != 0) return LastError();
  return Status::Ok();
}

namespace {

// The entry that the last part of `path` names in the directory open on `directory`: as spelt
// when it is one of the run's own names or is there so, else the entry that equals it but for
// letter case, else as spelt (a name to be made).
std::string EntryIn(int directory, std::string_view path) {
  std::string typed(path);
  std::replace(typed.begin(), typed.end(), '\\', '/');
  std::string part = LastPart(typed);
  struct stat st;
  if (IsOwnName(part) || fstatat(directory, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return part;
  }
  std::string found;
  const int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return part;
  if (DIR* dir = fdopendir(listed)) {
    for (const dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (SameIgnoringCase(name, part) && (found.empty() || name < std::string_view(found))) {
        found = std::string(name);
      }
    }
    closedir(dir);
  } else {
    close(listed);
  }
  return found.empty() ? part : found;
}

}  // namespace

Status PosixPlatform::OpenAt(FileId directory, std::string_view path, OpenMode mode, FileId* file) {
  const int flags = OpenFlags(mode);
  std::string typed(path);
  std::replace(typed.begin(), typed.end(), '\\', '/');
  std::string name = LastPart(typed);
  int fd = mode == OpenMode::kCreateNew ? -1 : openat(directory, name.c_str(), flags);
  // Only a name that is not there as spelt, or one to be made, is looked up in another case.
  if (fd < 0 && (mode == OpenMode::kCreateNew || errno == ENOENT)) {
    const std::string entry = EntryIn(directory, path);
    if (mode == OpenMode::kCreateNew || entry != name) {
      name = entry;
      fd = openat(directory, name.c_str(), flags, 0600);
    } else {
      errno = ENOENT;
    }
  }
  // Held opens: waited for through the handle's own name, as Open does, from here on by name.
  if (fd < 0 && errno == EWOULDBLOCK) {
    fd = OpenWaitingForHold("/proc/self/fd/" + std::to_string(directory) + "/" + name, flags);
  }
  if (fd < 0) return LastError();
  if (mode != OpenMode::kCreateNew) {
    if (const int refused = RefusalOf(fd, mode, flags); refused != 0) {
      close(fd);
      return Status::Error(refused);
    }
  }
  *file = fd;
  return Status::Ok();
}

Status PosixPlatform::RenameAt(FileId directory, std::string_view from, std::string_view to,
                               RenameMode mode) {
  const std::string source = EntryIn(directory, from);
  const std::string target = EntryIn(directory, to);
  if (mode == RenameMode::kReplace) {
    struct stat st;
    if (fstatat(directory, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & S_IWUSR) == 0) {
      return Status::Error(EACCES);
    }
    if (renameat(directory, source.c_str(), directory, target.c_str()) != 0) return LastError();
    return Status::Ok();
  }
  if (renameat2(directory, source.c_str(), directory, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // A file system without RENAME_NOREPLACE: a hard link never replaces an existing name.
  if (linkat(directory, source.c_str(), directory, target.c_str(), 0) != 0) return LastError();
  if (unlinkat(directory, source.c_str(), 0) != 0) return LastError();
  return Status::Ok();
}

Status PosixPlatform::LinkAt(FileId directory, std::string_view from, std::string_view to) {
  // Without AT_SYMLINK_FOLLOW a symbolic link under `from` would get the name itself: refused.
  const std::string source = EntryIn(directory, from);
  struct stat st;
  if (fstatat(directory, source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  if (S_ISLNK(st.st_mode)) return Status::Error(ELOOP);
  if (linkat(directory, source.c_str(), directory, EntryIn(directory, to).c_str(), 0) != 0) {
    return LastError();
  }
  return Status::Ok();
}

Status PosixPlatform::Rename(std::string_view from, std::string_view to, RenameMode mode) {
  const std::string source = HostName(from);
  Resolved resolved = Resolve(to);
  const std::string& target = resolved.name;
  if (mode == RenameMode::kReplace) {
    // A read-only file under the new name is refused (the lookup of the name already learnt
    // whether anything is there, and its lstat).
    if (LinkStat(resolved) && ReadOnlyFile(resolved.last_stat)) return Status::Error(EACCES);
    if (rename(source.c_str(), target.c_str()) != 0) return LastError();
    return Status::Ok();
  }
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // A file system without RENAME_NOREPLACE: a hard link never replaces an existing name.
  if (link(source.c_str(), target.c_str()) != 0) return LastError();
  if (unlink(source.c_str()) != 0) return LastError();
  return Status::Ok();
}

Status PosixPlatform::ListNames(std::string_view directory, std::vector<std::string>* names) {
  names->clear();
  const std::string host = directory.empty() ? std::string() : HostName(directory);
  if (!ForEachEntry(host, [&](std::string_view name) { names->emplace_back(name); })) {
    return LastError();
  }
  return Status::Ok();
}

Status PosixPlatform::Link(std::string_view from, std::string_view to) {
  if (link(HostName(from).c_str(), HostName(to).c_str()) != 0) return LastError();
  return Status::Ok();
}

Status PosixPlatform::SyncDirectoryOf(std::string_view path) {
  const std::string directory = ParentDirectory(HostName(path));
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  const int result = fsync(fd);
  const int saved = errno;
  close(fd);
  if (result != 0) return Status::Error(saved);
  return Status::Ok();
}

Status PosixPlatform::ResolveLinks(std::string_view path, std::string* target) {
  Resolved resolved = Resolve(path);
  std::string& name = resolved.name;
  // Follow the chain of links on the last part only; the directories stay as given, so that
  // a relative log path stays relative.
  for (int hops = 0; hops < 40; ++hops) {
    if (!LinkStat(resolved)) return LastError();
    const struct stat& st = resolved.last_stat;
    resolved.last = Seen::kNotLooked;  // the next hop is another name
    if (!S_ISLNK(st.st_mode)) {
      *target = name;
      return Status::Ok();
    }
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink(name.c_str(), buffer.data(), PATH_MAX);
    if (n < 0) return LastError();
    std::string link(buffer.data(), static_cast<std::size_t>(n));
    if (!link.empty() && link[0] == '/') {
      name = link;
    } else {
      const std::size_t slash = name.find_last_of('/');
      name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + link;
    }
  }
  return Status::Error(ELOOP);
}

Status PosixPlatform::CheckAccess(std::string_view path, AccessKind kind) {
  const int mode = kind == AccessKind::kExecute ? X_OK : W_OK;
  if (faccessat(AT_FDCWD, HostName(path).c_str(), mode, AT_EACCESS) != 0) return LastError();
  return Status::Ok();
}

Status PosixPlatform::StatLink(std::string_view path, FileInfo* info) {
  Resolved resolved = Resolve(path);
  if (!LinkStat(resolved)) return LastError();
  FillInfo(resolved.last_stat, info);
  return Status::Ok();
}

Status PosixPlatform::ReadLink(std::string_view path, std::string* target) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = readlink(HostName(path).c_str(), buffer.data(), PATH_MAX);
  if (n < 0) return LastError();
  target->assign(buffer.data(), static_cast<std::size_t>(n));
  return Status::Ok();
}

ProcessUser PosixPlatform::CurrentUser() {
  if (!current_user_) {
    current_user_ = ProcessUser{.has_owners = true,
                                .user = static_cast<std::uint32_t>(geteuid()),
                                .group = static_cast<std::uint32_t>(getegid())};
  }
  return *current_user_;
}

Status PosixPlatform::FindUser(std::uint32_t user, UserEntry* entry) {
  std::vector<char> buffer(16384);
  struct passwd record {};
  struct passwd* found = nullptr;
  const int e = getpwuid_r(static_cast<uid_t>(user), &record, buffer.data(), buffer.size(), &found);
  if (e != 0) return Status::Error(e);
  if (found == nullptr) return Status::Error(ENOENT);
  entry->name = record.pw_name;
  entry->group = static_cast<std::uint32_t>(record.pw_gid);
  entry->home = record.pw_dir == nullptr ? "" : record.pw_dir;
  entry->shell = record.pw_shell == nullptr ? "" : record.pw_shell;
  return Status::Ok();
}

Status PosixPlatform::ActAs(std::uint32_t user, std::uint32_t group) {
  UserEntry entry;
  if (const Status s = FindUser(user, &entry); !s.ok()) return s;
  // The groups a login of the user has: `group` and those that list the user by name.
  const gid_t primary = static_cast<gid_t>(group);
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  while (getgrouplist(entry.name.c_str(), primary, groups.data(), &count) < 0) {
    if (count <= static_cast<int>(groups.size())) return Status::Error(EIO);
    groups.resize(static_cast<std::size_t>(count));
  }
  groups.resize(static_cast<std::size_t>(count));
  current_user_.reset();  // from here on the ids may change
  KeepInheritedHandlesFromChildren();
  // Groups first: once the user id has changed, the process may no longer change them.
  if (setgroups(groups.size(), groups.data()) != 0) return LastError();
  if (setgid(primary) != 0) return LastError();
  if (setuid(static_cast<uid_t>(user)) != 0) return LastError();
  // setuid of the superuser sets the real, effective and saved ids; make sure none stayed.
  if (geteuid() != static_cast<uid_t>(user) || getuid() != static_cast<uid_t>(user) ||
      getegid() != primary || getgid() != primary) {
    return Status::Error(EPERM);
  }
  acting_for_user_ = true;
  acting_user_ = entry;
  return Status::Ok();
}

Status PosixPlatform::FreeSpace(std::string_view directory, std::int64_t* bytes) {
  const std::string name = directory.empty() ? std::string(".") : HostName(directory);
  struct statvfs vfs;
  if (statvfs(name.c_str(), &vfs) != 0) return LastError();
  const unsigned long long free_bytes =
      static_cast<unsigned long long>(vfs.f_bavail) * static_cast<unsigned long long>(vfs.f_frsize);
  *bytes = free_bytes > static_cast<unsigned long long>(INT64_MAX)
               ? INT64_MAX
               : static_cast<std::int64_t>(free_bytes);
  return Status::Ok();
}

Status PosixPlatform::DirectoryName(std::string_view path, std::string* directory) {
  // The directory part: "/" for a name at the root, nothing for a bare name. Only that part is
  // looked up: the last part cannot change it.
  const std::size_t slash = path.find_last_of("/\\");
  std::string parent = slash == std::string_view::npos ? std::string()
                       : slash == 0                    ? std::string("/")
                                                       : HostName(path.substr(0, slash));
  while (parent.size() > 1 && parent.ends_with('/')) parent.pop_back();
  if (parent.starts_with('/')) {
    *directory = parent;
    return Status::Ok();
  }
  std::vector<char> buffer(PATH_MAX + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return LastError();
  std::string full(buffer.data(), std::strlen(buffer.data()));
  if (!parent.empty() && parent != ".") {
    if (!full.ends_with('/')) full.push_back('/');
    full.append(parent);
  }
  directory->swap(full);
  return Status::Ok();
}

Status PosixPlatform::WriteConsole(std::string_view data) {
  return Write(STDOUT_FILENO, data.data(), data.size());
}

bool PosixPlatform::ConsoleIsTerminal() {
  if (console_is_terminal_ < 0) console_is_terminal_ = isatty(STDOUT_FILENO) ? 1 : 0;
  return console_is_terminal_ == 1;
}

std::int64_t PosixPlatform::MonotonicMillis() {
  // The console reads this once per write on a terminal, to bound a 50 ms wait: the coarse clock
  // (a few milliseconds' resolution) is enough for that and costs a third of the precise one.
#ifdef CLOCK_MONOTONIC_COARSE
  constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;
#else
  constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
  struct timespec ts;
  clock_gettime(kClock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

SystemDateTime PosixPlatform::Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  localtime_r(&ts.tv_sec, &local);
  SystemDateTime now;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.day_of_week = local.tm_wday;
  now.hours = local.tm_hour;
  now.minutes = local.tm_min;
  now.seconds = local.tm_sec;
  now.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return now;
}

std::vector<std::string> PosixPlatform::EnvironmentBlock() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

Status PosixPlatform::RunCommand(std::string_view interpreter, std::string_view command,
                                 std::uint32_t new_file_modes, std::uint32_t* completion) {
  // No interpreter named (COMSPEC unset, as under cron): the system's standard shell.
  std::string program = interpreter.empty() ? std::string(kStandardShell) : HostName(interpreter);
  std::string dash_c = "-c";
  std::string text(command);
  char* argv[] = {program.data(), dash_c.data(), text.data(), nullptr};
  // Acting for a user, the child is kept apart: nothing of the superuser's reaches it.
  ChildApart apart;
  if (acting_for_user_) {
    const std::string comspec = interpreter.empty() ? std::string() : program;
    if (const Status s = apart.Prepare(acting_user_, EnvironmentBlock(), comspec); !s.ok()) {
      return s;
    }
  }
  SignalsWhileChildRuns signals;
  const sigset_t to_default = signals.ChildDefaults();
  // The terminal's signals: passed on to a child kept apart.
  if (acting_for_user_) ChildApart::CatchToPassOn(signals.FromTerminal());
  pid_t child = 0;
  const int spawn_error =
      Spawn(program, argv, to_default, new_file_modes, acting_for_user_ ? &apart : nullptr, &child);
  int wait_status = 0;
  const int wait_error = spawn_error != 0   ? 0
                         : acting_for_user_ ? apart.RelayAndWait(child, &wait_status)
                                            : WaitFor(child, &wait_status);
  signals.Restore();
  if (spawn_error != 0) return Status::Error(spawn_error);
  if (wait_error != 0) return Status::Error(wait_error);
  *completion = CompletionCode(wait_status);
  return Status::Ok();
}

}  // namespace zavo::dos
