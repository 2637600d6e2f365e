// The limit of ZAVO's own file work: the same reads and writes of 256 KiB, the same early
// write-back every 2 MiB, the same flushes, renames and directory flush as ZAVO's operations,
// with no line processing at all. bench/run.sh times it beside ZAVO; ZAVO can only be slower.
//
// Usage: limit fix   LOG TEMP               (the whole log into TEMP, flushed, TEMP over LOG)
//        limit purge LOG TEMP FROM          (all read, bytes from FROM on into TEMP, as fix)
//        limit move  LOG TEMP MOVED LIB FROM  (bytes before FROM into MOVED, the rest into TEMP;
//                                            both flushed, MOVED to LIB, TEMP over LOG)
//        limit read  LOG                    (the whole log read, nothing written: /FIX of a log
//                                            that needs nothing)
//        limit split LOG ONE TWO CUT        (one read of the log: bytes before CUT into a new
//                                            file, the rest into a second one, renamed to ONE
//                                            and TWO, as /SPLIT puts its halves in place; no
//                                            flush, the log stays)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::int64_t kWriteBackStretch = 2 * 1024 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "limit: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

// An output file, started on its way to the disk every 2 MiB when
// it will be flushed.
class Output {
 public:
  Output(std::string name, bool flushed) : name_(std::move(name)), flushed_(flushed) {
    (void)unlink(name_.c_str());
    fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd_ < 0) Fail("create", name_);
  }

  // Writes the part of one read that belongs here, straight from the read's buffer.
  void Write(const char* data, std::size_t size) {
    if (size == 0) return;
    if (write(fd_, data, size) != static_cast<ssize_t>(size)) Fail("write", name_);
    written_ += static_cast<std::int64_t>(size);
    if (flushed_ && written_ - written_back_ >= kWriteBackStretch) {
      (void)sync_file_range(fd_, written_back_, written_ - written_back_, SYNC_FILE_RANGE_WRITE);
      written_back_ = written_;
    }
  }

  void Close() {
    if (flushed_ && fsync(fd_) != 0) Fail("fsync", name_);
    if (close(fd_) != 0) Fail("close", name_);
  }

 private:
  std::string name_;
  bool flushed_;
  int fd_ = -1;
  std::int64_t written_ = 0;
  std::int64_t written_back_ = 0;
};

// Reads the whole log; the bytes before `cut` go to `head` (when there is one), the rest to
// `tail`, each part written as it was read, as ZAVO writes a stretch of plain records.
void CopyLog(const std::string& log, std::int64_t cut, Output* head, Output& tail) {
  const int fd = open(log.c_str(), O_RDONLY);
  if (fd < 0) Fail("open", log);
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  std::int64_t offset = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer.get(), kBufferSize);
    if (got < 0) Fail("read", log);
    if (got == 0) break;
    const char* data = buffer.get();
    std::int64_t size = got;
    if (offset < cut) {
      const std::int64_t before = std::min<std::int64_t>(size, cut - offset);
      if (head != nullptr) head->Write(data, static_cast<std::size_t>(before));
      data += before;
      size -= before;
    }
    tail.Write(data, static_cast<std::size_t>(size));
    offset += got;
  }
  close(fd);
}

// Reads the whole log and looks at nothing.
void ReadLog(const std::string& log) {
  const int fd = open(log.c_str(), O_RDONLY);
  if (fd < 0) Fail("open", log);
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    const ssize_t got = read(fd, buffer.get(), kBufferSize);
    if (got < 0) Fail("read", log);
    if (got == 0) break;
  }
  close(fd);
}

void Rename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) Fail("rename", from);
}

void SyncDirectory() {
  const int fd = open(".", O_RDONLY | O_DIRECTORY);
  if (fd < 0 || fsync(fd) != 0) Fail("fsync", ".");
  close(fd);
}

std::int64_t Offset(const char* text) { return std::strtoll(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if ((mode == "fix" && argc == 4) || (mode == "purge" && argc == 5)) {
    Output temp(argv[3], true);
    CopyLog(argv[2], mode == "fix" ? 0 : Offset(argv[4]), nullptr, temp);
    temp.Close();
    Rename(argv[3], argv[2]);
    SyncDirectory();
  } else if (mode == "move" && argc == 7) {
    Output temp(argv[3], true);
    Output moved(argv[4], true);
    CopyLog(argv[2], Offset(argv[6]), &moved, temp);
    temp.Close();
    moved.Close();
    Rename(argv[4], argv[5]);
    Rename(argv[3], argv[2]);
    SyncDirectory();
  } else if (mode == "read" && argc == 3) {
    ReadLog(argv[2]);
  } else if (mode == "split" && argc == 6) {
    const std::string one_staged = std::string(argv[3]) + ".new";
    const std::string two_staged = std::string(argv[4]) + ".new";
    Output one(one_staged, false);
    Output two(two_staged, false);
    CopyLog(argv[2], Offset(argv[5]), &one, two);
    one.Close();
    two.Close();
    Rename(one_staged, argv[3]);
    Rename(two_staged, argv[4]);
  } else {
    std::fprintf(stderr, "usage: limit fix|purge|move|read|split ... (see the source)\n");
    return 2;
  }
  return 0;
}
