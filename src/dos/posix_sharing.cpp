// The POSIX services for living beside other programs: a file's access rights, locks that die
// with the process, and the search for other processes that hold a file open for writing (the
// kernel asked first, through a lease; /proc where it cannot tell, and to name a process).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/posix_platform.h"

namespace zavo::dos {
namespace {

Status LastError() { return Status::Error(errno == 0 ? EIO : errno); }

bool AllDigits(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// The access mode of descriptor `fd_name` of process `pid`, from the "flags:" line (octal) of
// its fdinfo entry; false when it cannot be read.
bool OpenForWriting(const std::string& process, const char* fd_name, bool* writing) {
  const std::string info_name = process + "/fdinfo/" + fd_name;
  const int fd = open(info_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* flags = std::strstr(text, "flags:");
  if (flags == nullptr) return false;
  const unsigned long value = std::strtoul(flags + 6, nullptr, 8);
  *writing = (value & O_ACCMODE) != O_RDONLY;
  return true;
}

// Whether process directory `process` (e.g. "/proc/123") has a descriptor open for writing on
// the file with this device and inode, other than descriptor `skipped`.
bool ProcessWrites(const std::string& process, dev_t device, ino_t inode, const char* skipped) {
  const std::string fd_directory = process + "/fd";
  DIR* fds = opendir(fd_directory.c_str());
  if (fds == nullptr) return false;  // gone, or another user's process
  bool found = false;
  while (const dirent* entry = readdir(fds)) {
    if (!AllDigits(entry->d_name) || std::strcmp(entry->d_name, skipped) == 0) continue;
    struct stat st;
    const std::string link = fd_directory + "/" + entry->d_name;
    if (stat(link.c_str(), &st) != 0 || st.st_dev != device || st.st_ino != inode) continue;
    bool writing = false;
    if (OpenForWriting(process, entry->d_name, &writing) && writing) {
      found = true;
      break;
    }
  }
  closedir(fds);
  return found;
}

}  // namespace

Status PosixPlatform::ApplyAccess(FileId file, const FileInfo& model, AccessKept* kept) {
  *kept = AccessKept{};
  // The owner first: a change of owner clears the set-id bits, which the mode then restores.
  const uid_t owner = static_cast<uid_t>(model.owner);
  const gid_t group = static_cast<gid_t>(model.group);
  if (fchown(file, owner, group) != 0) {
    if (errno != EPERM) return LastError();
    // Not both: each on its own. The file's owner may set any group it is a member of.
    kept->owner = fchown(file, owner, static_cast<gid_t>(-1)) == 0;
    if (!kept->owner && errno != EPERM) return LastError();
    kept->group = fchown(file, static_cast<uid_t>(-1), group) == 0;
    if (!kept->group && errno != EPERM) return LastError();
  }
  if (fchmod(file, static_cast<mode_t>(model.permissions & 07777)) != 0) return LastError();
  return Status::Ok();
}

Status PosixPlatform::OpenDirectory(std::string_view path, FileId* file) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
  // A slash at the end would follow a link in the last part whatever the flags say.
  const std::string host = HostName(path);
  std::string_view trimmed = host;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const std::string name = trimmed.empty() ? std::string(".") : std::string(trimmed);
  int fd = open(name.c_str(), kFlags);
  // A link there (refused as no directory): the directory it leads to, opened under that name,
  // where no link is followed.
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
    const int refused = errno;
    std::string target;
    if (const Status s = ResolveLinks(name, &target); !s.ok()) return s;
    if (target == name) return Status::Error(refused);
    fd = open(target.c_str(), kFlags);
  }
  if (fd < 0) return LastError();
  *file = fd;
  return Status::Ok();
}

Status PosixPlatform::TryLock(FileId file, bool* taken) {
  // flock: the lock belongs to the open file description, so it conflicts with every other
  // open of the same file, in this process too, and the kernel drops it with the last close.
  *taken = false;
  for (;;) {
    if (flock(file, LOCK_EX | LOCK_NB) == 0) {
      *taken = true;
      return Status::Ok();
    }
    switch (errno) {
      case EINTR:
        continue;
      case EWOULDBLOCK:
        return Status::Ok();
      case ENOLCK:
      case EOPNOTSUPP:
      case EBADF:  // a network share that emulates flock needs write access for it
      case EINVAL:
      case ENOSYS:
        return Status::Error(ENOLCK);
      default:
        return LastError();
    }
  }
}

void PosixPlatform::Pause(std::int64_t millis) {
  struct timespec wait = {static_cast<time_t>(millis / 1000),
                          static_cast<long>((millis % 1000) * 1000000)};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

namespace {

// The /proc directory of a process that holds `file` open for writing, in *process; empty
// when none is seen.
Status FindWriterProcess(FileId file, std::string* process) {
  process->clear();
  struct stat target;
  if (fstat(file, &target) != 0) return LastError();
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return Status::Ok();  // no /proc: nothing can be seen
  const std::string self = std::to_string(getpid());
  const std::string own_handle = std::to_string(file);
  while (const dirent* entry = readdir(processes)) {
    if (!AllDigits(entry->d_name)) continue;
    const std::string directory = std::string("/proc/") + entry->d_name;
    const char* skipped = self == entry->d_name ? own_handle.c_str() : "";
    if (ProcessWrites(directory, target.st_dev, target.st_ino, skipped)) {
      *process = directory;
      break;
    }
  }
  closedir(processes);
  return Status::Ok();
}

}  // namespace

namespace {

enum class KernelAnswer { kNoWriter, kWriter, kCannotTell };

// Asks the kernel whether any process anywhere (of any user, in any PID namespace) holds the
// file open for writing: a read lease on `file` can be taken only when none does. kCannotTell
// where no lease can be taken: `file` itself is open for writing, this process neither owns the
// file nor may lease it, or the system or file system keeps no leases. The lease lasts two
// calls; SIGIO, by which the kernel would tell of an open that waits for it, is ignored meanwhile.
KernelAnswer AskKernelForWriters(FileId file) {
#ifdef F_SETLEASE
  const int flags = fcntl(file, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) return KernelAnswer::kCannotTell;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before;
  if (sigaction(SIGIO, &ignore, &before) != 0) return KernelAnswer::kCannotTell;
  KernelAnswer answer = KernelAnswer::kNoWriter;
  if (fcntl(file, F_SETLEASE, F_RDLCK) == 0) {
    (void)fcntl(file, F_SETLEASE, F_UNLCK);
  } else {
    answer = errno == EAGAIN ? KernelAnswer::kWriter : KernelAnswer::kCannotTell;
  }
  (void)sigaction(SIGIO, &before, nullptr);
  return answer;
#else
  (void)file;
  return KernelAnswer::kCannotTell;
#endif
}

}  // namespace

Status PosixPlatform::FindWriters(FileId file, bool* found) {
  // The kernel first; /proc only where it cannot tell.
  const KernelAnswer answer = AskKernelForWriters(file);
  if (answer != KernelAnswer::kCannotTell) {
    *found = answer == KernelAnswer::kWriter;
    return Status::Ok();
  }
  std::string process;
  const Status s = FindWriterProcess(file, &process);
  *found = !process.empty();
  return s;
}

Status PosixPlatform::NameWriter(FileId file, std::string* writer) {
  std::string process;
  if (Status s = FindWriterProcess(file, &process); !s.ok() || process.empty()) {
    writer->clear();
    return s;
  }
  // The command name the kernel keeps (at most 15 bytes), then the process id.
  std::string name;
  const int fd = open((process + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[64];
    const ssize_t n = read(fd, text, sizeof(text));
    close(fd);
    if (n > 0) name.assign(text, static_cast<std::size_t>(n));
    while (!name.empty() && name.back() == '\n') name.pop_back();
  }
  *writer = (name.empty() ? std::string("a program") : "\"" + name + "\"") + " (process " +
            process.substr(std::string("/proc/").size()) + ")";
  return Status::Ok();
}

#ifdef F_SETLEASE
namespace {
// What SIGIO did before the first hold (a setting of the whole process), and the handles that
// hold opens now. The setting is given back when the last hold ends, by its release or by the
// close of its handle (which ends the lease too, as when a release failed or the run ended
// while holding), so that programs started later inherit what the program was given.
struct sigaction sigio_before_hold;
std::vector<FileId> holding_files;

void EndHold(FileId file) {
  const auto held = std::find(holding_files.begin(), holding_files.end(), file);
  if (held == holding_files.end()) return;
  holding_files.erase(held);
  if (holding_files.empty()) (void)sigaction(SIGIO, &sigio_before_hold, nullptr);
}
}  // namespace
#endif

Status PosixPlatform::HoldOpens(FileId file) {
#ifdef F_SETLEASE
  // The kernel tells the holder of a lease that another open waits by a signal, SIGIO unless
  // asked otherwise, which would end the process: it is ignored, the lease is released on time.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  if (holding_files.empty() && sigaction(SIGIO, &ignore, &sigio_before_hold) != 0) {
    return LastError();
  }
  holding_files.push_back(file);
  if (fcntl(file, F_SETLEASE, F_WRLCK) == 0) return Status::Ok();
  const int error = errno;
  EndHold(file);
  switch (error) {
    case EINVAL:  // a file system without leases
    case ENOSYS:
      return Status::Error(ENOTSUP);
    default:
      return Status::Error(error);
  }
#else
  (void)file;
  return Status::Error(ENOTSUP);
#endif
}

Status PosixPlatform::ReleaseOpens(FileId file) {
#ifdef F_SETLEASE
  if (fcntl(file, F_SETLEASE, F_UNLCK) != 0) return LastError();
  EndHold(file);
#else
  (void)file;
#endif
  return Status::Ok();
}

void PosixPlatform::EndHoldOnClose(FileId file) {
#ifdef F_SETLEASE
  EndHold(file);
#else
  (void)file;
#endif
}

Status PosixPlatform::HoldsOpens(FileId file, bool* holding) {
#ifdef F_GETLEASE
  // A lease that an open waits for reads as F_UNLCK already; a broken one reads so too.
  const int lease = fcntl(file, F_GETLEASE);
  if (lease < 0) return LastError();
  *holding = lease == F_WRLCK;
#else
  (void)file;
  *holding = false;
#endif
  return Status::Ok();
}

}  // namespace zavo::dos
