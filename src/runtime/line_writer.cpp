// The DOS line writer: CR LF line writing, append's Ctrl-Z cut and roll-back, and the comparison
// with the file that the output will replace.
#include "runtime/line_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

LineWriter::LineWriter(Platform& platform) : platform_(platform), buffer_(new char[kBufferSize]) {}

LineWriter::~LineWriter() { Abandon(); }

void LineWriter::Abandon() {
  // The original first, as Close does.
  CloseOriginal();
  file_ = File();
  buffer_end_ = 0;
}

Status LineWriter::Open(std::string_view path, OpenMode open_mode) {
  if (file_.is_open()) return Status::Error(EBADF);
  if (Status s = File::Open(platform_, path, open_mode, &file_); !s.ok()) return s;
  buffer_end_ = 0;
  append_start_ = -1;
  appended_.clear();
  append_left_ = false;
  write_back_early_ = false;
  written_ = 0;
  written_back_ = 0;
  compared_ = 0;
  same_as_original_ = false;
  return Status::Ok();
}

Status LineWriter::CreateFresh(std::string_view path) {
  FileInfo info;
  if (platform_.StatPath(path, &info).ok() && info.kind == FileKind::kDirectory) {
    return Status::Error(EISDIR);
  }
  // Whatever is left under the name goes; when it cannot, the exclusive create says why.
  (void)platform_.Remove(path);
  return Open(path, OpenMode::kCreateNew);
}

Status LineWriter::OpenAppend(std::string_view path, std::int64_t* text_after_mark) {
  *text_after_mark = -1;
  if (Status s = Open(path, OpenMode::kAppend); !s.ok()) return s;
  std::int64_t size = 0;
  Status s = platform_.Seek(file_.id(), 0, SeekFrom::kEnd, &size);
  const std::int64_t tail_start = std::max<std::int64_t>(0, size - kAppendLookBack);
  char tail[kAppendLookBack];
  std::size_t tail_size = 0;
  if (s.ok()) {
    s = ReadFullAt(platform_, file_.id(), tail_start, tail,
                   static_cast<std::size_t>(size - tail_start), &tail_size);
  }
  std::int64_t append_at = size;
  if (s.ok()) {
    const char* mark = static_cast<const char*>(std::memchr(tail, kEndOfFileMark, tail_size));
    if (mark != nullptr) {
      const bool only_marks = OnlyEndOfFileMarks(
          std::string_view(mark, static_cast<std::size_t>(tail + tail_size - mark)));
      append_at = tail_start + (mark - tail);
      if (!only_marks) {
        *text_after_mark = append_at;
        Abandon();  // nothing was written
        return Status::Ok();
      }
      if (append_at == tail_start) s = StartOfMarkRun(platform_, file_.id(), append_at, &append_at);
      if (s.ok()) s = platform_.Truncate(file_.id(), append_at);
    }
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

Status LineWriter::Write(std::string_view text) {
  if (!file_.is_open()) return Status::Error(EBADF);
  if (original_.is_open()) {
    // Nothing is buffered while the comparison runs: each write is compared as it comes.
    bool equal = false;
    if (Status s = MatchesOriginal(text, &equal); !s.ok()) return s;
    if (equal) {
      compared_ += static_cast<std::int64_t>(text.size());
      return Status::Ok();
    }
    if (Status s = CopyEqualPart(); !s.ok()) return s;
  }
  if (text.size() > kBufferSize - buffer_end_) {
    if (Status s = Flush(); !s.ok()) return s;
    if (text.size() >= kBufferSize) return WriteThrough(text.data(), text.size());
  }
  std::memcpy(buffer_.get() + buffer_end_, text.data(), text.size());
  buffer_end_ += text.size();
  return Status::Ok();
}

Status LineWriter::WriteLineSlow(std::string_view line) {
  if (Status s = Write(line); !s.ok()) return s;
  return Write("\r\n");
}

Status LineWriter::Flush() {
  if (!file_.is_open()) return Status::Error(EBADF);
  if (buffer_end_ == 0) return Status::Ok();
  const Status s = WriteThrough(buffer_.get(), buffer_end_);
  buffer_end_ = 0;
  if (!s.ok() && append_start_ >= 0) TakeBackAppended();
  return s;
}

Status LineWriter::WriteThrough(const char* data, std::size_t size) {
  if (append_start_ >= 0) appended_.append(data, size);
  if (Status s = platform_.Write(file_.id(), data, size); !s.ok()) return s;
  CountWritten(size);
  return Status::Ok();
}

Status LineWriter::WriteAfterBuffered(std::string_view text) {
  if (buffer_end_ == 0) return WriteThrough(text.data(), text.size());
  const std::string_view buffered(buffer_.get(), buffer_end_);
  buffer_end_ = 0;
  if (append_start_ >= 0) appended_.append(buffered).append(text);
  const Status s = platform_.WriteBoth(file_.id(), buffered, text);
  if (!s.ok()) {
    if (append_start_ >= 0) TakeBackAppended();
    return s;
  }
  CountWritten(buffered.size() + text.size());
  return Status::Ok();
}

void LineWriter::CountWritten(std::size_t size) {
  written_ += static_cast<std::int64_t>(size);
  if (write_back_early_ && written_ - written_back_ >= kWriteBackStretch) {
    platform_.StartWriteBack(file_.id(), written_back_, written_ - written_back_);
    written_back_ = written_;
  }
}

void LineWriter::TakeBackAppended() {
  // With every write at the end of the file, the position after the failure is the end of
  // what the writer wrote last; the open left it at append_start_.
  std::int64_t end_of_written = 0;
  if (!platform_.Seek(file_.id(), 0, SeekFrom::kCurrent, &end_of_written).ok()) {
    append_left_ = true;
    return;
  }
  if (end_of_written <= append_start_) return;  // nothing reached the file
  FileInfo info;
  const std::int64_t most = std::min<std::int64_t>(static_cast<std::int64_t>(appended_.size()),
                                                   end_of_written - append_start_);
  std::string tail(static_cast<std::size_t>(most), '\0');
  std::size_t got = 0;
  if (!platform_.StatHandle(file_.id(), &info).ok() || info.size != end_of_written ||
      !ReadFullAt(platform_, file_.id(), end_of_written - most, tail.data(), tail.size(), &got)
           .ok() ||
      got != tail.size()) {
    append_left_ = true;
    return;
  }
  // The written bytes end the file: the longest start of them that the file ends with is what
  // reached it (all of it, or the part a failed write got out).
  for (std::int64_t n = most; n > 0; --n) {
    const auto size = static_cast<std::size_t>(n);
    if (tail.compare(tail.size() - size, size, appended_, 0, size) == 0) {
      if (!platform_.Truncate(file_.id(), end_of_written - n).ok()) append_left_ = true;
      return;
    }
  }
  append_left_ = true;
}

Status LineWriter::CompareWith(std::string_view original, LineReader& input) {
  if (!file_.is_open() || original_.is_open()) return Status::Error(EBADF);
  if (Status s = File::Open(platform_, original, OpenMode::kRead, &original_); !s.ok()) return s;
  original_position_ = 0;
  input_ = &input;
  if (!compare_buffer_) compare_buffer_.reset(new char[kBufferSize]);
  return Status::Ok();
}

void LineWriter::CloseOriginal() {
  input_ = nullptr;
  original_ = File();
}

Status LineWriter::ReadOriginalAt(std::int64_t offset, std::size_t size, std::size_t* got) {
  *got = 0;
  if (offset != original_position_) {
    if (Status s = platform_.Seek(original_.id(), offset, SeekFrom::kStart, &original_position_);
        !s.ok()) {
      return s;
    }
  }
  // The original ends where its reader stops.
  const std::int64_t limit = input_ != nullptr ? input_->read_limit() : -1;
  if (limit >= 0) {
    size = static_cast<std::size_t>(
        std::clamp<std::int64_t>(limit - offset, 0, static_cast<std::int64_t>(size)));
  }
  const Status s = ReadFull(platform_, original_.id(), compare_buffer_.get(), size, got);
  original_position_ += static_cast<std::int64_t>(*got);
  return s;
}

Status LineWriter::MatchesOriginal(std::string_view text, bool* equal) {
  *equal = false;
  std::int64_t held_start = 0;
  std::string_view held;
  if (Status s = input_->HeldBytes(&held_start, &held); !s.ok()) return s;
  const std::int64_t held_end = held_start + static_cast<std::int64_t>(held.size());
  std::int64_t offset = compared_;
  while (!text.empty()) {
    std::size_t size = text.size();
    const char* original = nullptr;
    if (offset >= held_start && offset < held_end) {
      original = held.data() + (offset - held_start);
      size = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(size), held_end - offset));
    } else {
      // Not at hand: read from the original, up to where the input's buffer begins.
      if (offset < held_start) {
        size = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(size), held_start - offset));
      }
      size = std::min(size, kBufferSize);
      std::size_t got = 0;
      if (Status s = ReadOriginalAt(offset, size, &got); !s.ok()) return s;
      if (got < size) return Status::Ok();  // the original is shorter
      original = compare_buffer_.get();
    }
    // Bytes written straight from the input's buffer at their own offset are equal as they are.
    if (original != text.data() && std::memcmp(original, text.data(), size) != 0) {
      return Status::Ok();
    }
    offset += static_cast<std::int64_t>(size);
    text.remove_prefix(size);
  }
  *equal = true;
  return Status::Ok();
}

Status LineWriter::CopyEqualPart() {
  std::int64_t position = 0;
  Status s = platform_.Seek(original_.id(), 0, SeekFrom::kStart, &position);
  for (std::int64_t left = compared_; s.ok() && left > 0;) {
    const std::size_t chunk = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(kBufferSize)));
    std::size_t got = 0;
    s = ReadFull(platform_, original_.id(), compare_buffer_.get(), chunk, &got);
    if (s.ok() && got > 0) s = WriteThrough(compare_buffer_.get(), got);
    if (s.ok() && got < chunk) s = Status::Error(EIO);  // the original lost its start meanwhile
    left -= static_cast<std::int64_t>(got);
  }
  CloseOriginal();
  return s;
}

Status LineWriter::Sync() {
  if (Status s = Flush(); !s.ok()) return s;
  if (original_.is_open()) {
    // All output so far equals the original's start: the same file when the original ends too.
    std::size_t got = 0;
    if (Status s = ReadOriginalAt(compared_, 1, &got); !s.ok()) return s;
    if (got == 0) {
      same_as_original_ = true;
      CloseOriginal();
      return Status::Ok();
    }
    if (Status s = CopyEqualPart(); !s.ok()) return s;
  }
  const Status s = platform_.Sync(file_.id());
  if (!s.ok() && append_start_ >= 0) TakeBackAppended();
  return s;
}

Status LineWriter::Close() {
  if (!file_.is_open()) return Status::Error(EBADF);
  Status result = Flush();
  if (result.ok() && original_.is_open()) result = CopyEqualPart();  // closed without a Sync
  CloseOriginal();
  const Status closed = file_.Close();
  if (result.ok()) result = closed;
  buffer_end_ = 0;
  return result;
}

}  // namespace zavo::dos
