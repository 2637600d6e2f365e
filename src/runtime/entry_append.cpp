// The entry append: the end-of-file mark's cut at the open, the entry's one write, and its
// take-back after a failure.
#include "runtime/entry_append.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/line_end_scan.h"
#include "runtime/read_full.h"

namespace zavo::dos {
namespace {

constexpr std::int64_t kAppendLookBack = 128;

// Reads `size` bytes at `offset` of `file` into `buffer`; *got is less only where the file ends.
Status ReadFullAt(Platform& platform, FileId file, std::int64_t offset, char* buffer,
                  std::size_t size, std::size_t* got) {
  *got = 0;
  std::int64_t position = 0;
  if (Status s = platform.Seek(file, offset, SeekFrom::kStart, &position); !s.ok()) return s;
  return ReadFull(platform, file, buffer, size, got);
}

// Where the run of Ctrl-Z bytes that reaches back from `mark` (a Ctrl-Z) begins: the trailing
// end-of-file mark may be longer than the bytes append looks at, and it goes whole.
Status StartOfMarkRun(Platform& platform, FileId file, std::int64_t mark, std::int64_t* start) {
  char chunk[kAppendLookBack];
  *start = mark;
  while (*start > 0) {
    const std::int64_t from = std::max<std::int64_t>(0, *start - kAppendLookBack);
    const std::size_t wanted = static_cast<std::size_t>(*start - from);
    std::size_t have = 0;
    if (Status s = ReadFullAt(platform, file, from, chunk, wanted, &have); !s.ok()) return s;
    if (have < wanted) return Status::Error(EIO);
    while (*start > from &&
           static_cast<unsigned char>(chunk[*start - from - 1]) == kEndOfFileMark) {
      --*start;
    }
    if (*start > from) break;
  }
  return Status::Ok();
}

}  // namespace

Status EntryAppend::Open(std::string_view path, std::int64_t* text_after_mark) {
  *text_after_mark = -1;
  if (file_.is_open()) return Status::Error(EBADF);
  if (Status s = File::Open(platform_, path, OpenMode::kAppend, &file_); !s.ok()) return s;
  entry_.clear();
  left_in_place_ = false;
  std::int64_t append_at = 0;
  ends_in_mark_ = false;
  Status s = FindAppendOffset(&append_at, text_after_mark);
  if (s.ok() && (*text_after_mark >= 0 || ends_in_mark_)) {
    Abandon();  // nothing was written
    return Status::Ok();
  }
  std::int64_t position = 0;
  if (s.ok()) s = platform_.Seek(file_.id(), append_at, SeekFrom::kStart, &position);
  if (!s.ok()) {
    Abandon();  // nothing was written
    return s;
  }
  append_start_ = append_at;
  return Status::Ok();
}

Status EntryAppend::FindAppendOffset(std::int64_t* append_at, std::int64_t* text_after_mark) {
  std::int64_t size = 0;
  if (Status s = platform_.Seek(file_.id(), 0, SeekFrom::kEnd, &size); !s.ok()) return s;
  const std::int64_t tail_start = std::max<std::int64_t>(0, size - kAppendLookBack);
  char tail[kAppendLookBack];
  std::size_t tail_size = 0;
  if (Status s = ReadFullAt(platform_, file_.id(), tail_start, tail,
                            static_cast<std::size_t>(size - tail_start), &tail_size);
      !s.ok()) {
    return s;
  }
  *append_at = size;
  const char* mark = static_cast<const char*>(std::memchr(tail, kEndOfFileMark, tail_size));
  if (mark == nullptr) return Status::Ok();
  *append_at = tail_start + (mark - tail);
  if (!OnlyEndOfFileMarks(
          std::string_view(mark, static_cast<std::size_t>(tail + tail_size - mark)))) {
    *text_after_mark = *append_at;
    return Status::Ok();
  }
  if (keep_end_mark_) {
    ends_in_mark_ = true;
    return Status::Ok();
  }
  if (*append_at == tail_start) {
    if (Status s = StartOfMarkRun(platform_, file_.id(), *append_at, append_at); !s.ok()) {
      return s;
    }
  }
  return platform_.Truncate(file_.id(), *append_at);
}

void EntryAppend::AddLine(std::string_view line) { entry_.append(line).append("\r\n"); }

Status EntryAppend::Sync() {
  if (!file_.is_open()) return Status::Error(EBADF);
  Status s = Status::Ok();
  if (!entry_.empty()) s = platform_.Write(file_.id(), entry_.data(), entry_.size());
  if (s.ok()) s = platform_.Sync(file_.id());
  if (!s.ok()) TakeBack();
  return s;
}

void EntryAppend::Abandon() {
  file_ = File();
  entry_.clear();
}

void EntryAppend::TakeBack() {
  // With every write at the end of the file, the position after the failure is the end of
  // what the entry's write got out; the open left it at append_start_.
  std::int64_t end_of_written = 0;
  if (!platform_.Seek(file_.id(), 0, SeekFrom::kCurrent, &end_of_written).ok()) {
    left_in_place_ = true;
    return;
  }
  if (end_of_written <= append_start_) return;  // nothing reached the file
  FileInfo info;
  const std::int64_t most = std::min<std::int64_t>(static_cast<std::int64_t>(entry_.size()),
                                                   end_of_written - append_start_);
  std::string tail(static_cast<std::size_t>(most), '\0');
  std::size_t got = 0;
  if (!platform_.StatHandle(file_.id(), &info).ok() || info.size != end_of_written ||
      !ReadFullAt(platform_, file_.id(), end_of_written - most, tail.data(), tail.size(), &got)
           .ok() ||
      got != tail.size()) {
    left_in_place_ = true;
    return;
  }
  // The entry's bytes end the file: the longest start of them that the file ends with is what
  // reached it (all of it, or the part a failed write got out).
  for (std::int64_t n = most; n > 0; --n) {
    const auto size = static_cast<std::size_t>(n);
    if (tail.compare(tail.size() - size, size, entry_, 0, size) == 0) {
      if (!platform_.Truncate(file_.id(), end_of_written - n).ok()) left_in_place_ = true;
      return;
    }
  }
  left_in_place_ = true;
}

}  // namespace zavo::dos
