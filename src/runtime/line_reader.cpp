// The DOS line reader: line reading with the DOS rules, text-file positioning, and the look for
// text after the end-of-file mark where a pass stopped.
#include "runtime/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace zavo::dos {

// Lines are cut out of one large buffer that Fill reloads whenever it is used up. Opening resets
// the counters; AtEndSlow, ReadLineSlow and SkipLineFeed then move the buffer position forward and
// refill on demand. Positioning works out where the buffer lies from the system's file position,
// so whatever moves that position must empty the buffer or put the position back. The search for
// text after a mark uses the offset that AtEndSlow stored, so it comes after the pass.
LineReader::LineReader(Platform& platform) : platform_(platform), buffer_(new char[kBufferSize]) {}

Status LineReader::ReadThrough(FileId file) {
  if (file_.is_open()) return Status::Error(EBADF);
  std::int64_t position = 0;
  if (Status s = platform_.Seek(file, 0, SeekFrom::kStart, &position); !s.ok()) return s;
  // The handle is taken only after the seek worked, so a failed seek leaves the reader closed and
  // free to open again.
  file_ = File(platform_, file);
  borrowed_ = true;
  StartReading();
  return Status::Ok();
}

Status LineReader::OpenRead(std::string_view path) {
  if (file_.is_open()) return Status::Error(EBADF);
  if (Status s = File::Open(platform_, path, OpenMode::kRead, &file_); !s.ok()) return s;
  StartReading();
  return Status::Ok();
}

void LineReader::StartReading() {
  buffer_end_ = 0;
  buffer_position_ = 0;
  buffer_start_ = 0;
  end_mark_offset_ = -1;
  // Opening drops any limit, so LimitReading has to be called after OpenRead or ReadThrough.
  read_limit_ = -1;
}

Status LineReader::Close() {
  Status closed = Status::Ok();
  if (borrowed_) {
    (void)file_.release();
    borrowed_ = false;
  } else {
    closed = file_.Close();
  }
  // With the counters equal, the inline AtEnd and ReadLine fall through to their slow forms, which
  // report EBADF for a closed reader.
  buffer_end_ = 0;
  buffer_position_ = 0;
  return closed;
}

Status LineReader::Fill(std::size_t* got) {
  // The old start plus the bytes held is the file position, where the next buffer begins.
  if (buffer_start_ >= 0) buffer_start_ += static_cast<std::int64_t>(buffer_end_);
  buffer_position_ = 0;
  buffer_end_ = 0;
  std::size_t wanted = kBufferSize;
  if (read_limit_ >= 0) {
    if (buffer_start_ < 0) {
      if (Status s = platform_.Seek(file_.id(), 0, SeekFrom::kCurrent, &buffer_start_); !s.ok()) {
        buffer_start_ = -1;
        return s;
      }
    }
    // With a limit of 300000, the first fill asks for 262144 bytes, the second for 37856, and the
    // third for 0, which reports the end without a read.
    wanted = static_cast<std::size_t>(
        std::clamp<std::int64_t>(read_limit_ - buffer_start_, 0, kBufferSize));
    if (wanted == 0) {
      *got = 0;
      return Status::Ok();
    }
  }
  if (Status s = platform_.Read(file_.id(), buffer_.get(), wanted, got); !s.ok()) {
    buffer_start_ = -1;
    return s;
  }
  buffer_end_ = *got;
  return Status::Ok();
}

Status LineReader::AtEndSlow(bool* at_end) {
  if (!file_.is_open()) return Status::Error(EBADF);
  if (buffer_position_ == buffer_end_) {
    std::size_t got = 0;
    if (Status s = Fill(&got); !s.ok()) return s;
    if (got == 0) {
      end_mark_offset_ = -1;
      *at_end = true;
      return Status::Ok();
    }
  }
  if (static_cast<unsigned char>(buffer_[buffer_position_]) != kEndOfFileMark) {
    *at_end = false;
    return Status::Ok();
  }
  std::int64_t position = 0;
  if (Status s = platform_.Seek(file_.id(), 0, SeekFrom::kCurrent, &position); !s.ok()) return s;
  // The position lies just after the buffer: at 1000, with 400 bytes held and 150 taken, the mark
  // is at 750. It is not taken, so asking again gives the same answer.
  end_mark_offset_ = position - static_cast<std::int64_t>(buffer_end_) +
                     static_cast<std::int64_t>(buffer_position_);
  *at_end = true;
  return Status::Ok();
}

Status LineReader::SkipLineFeed() {
  // CR may be the last byte of one buffer and its LF the first of the next, so a refill can be
  // needed here.
  if (buffer_position_ == buffer_end_) {
    std::size_t got = 0;
    if (Status s = Fill(&got); !s.ok()) return s;
    if (got == 0) return Status::Ok();
  }
  if (buffer_[buffer_position_] == '\n') ++buffer_position_;
  return Status::Ok();
}

Status LineReader::ReadLineSlow(Text& line) {
  if (!file_.is_open()) return Status::Error(EBADF);
  line.Clear();
  for (;;) {
    if (buffer_position_ == buffer_end_) {
      std::size_t got = 0;
      if (Status s = Fill(&got); !s.ok()) return s;
      if (got == 0) return Status::Ok();
    }
    const char* start = buffer_.get() + buffer_position_;
    const std::size_t window = std::min(kScanWindow, buffer_end_ - buffer_position_);
    const std::size_t length = FindLineEnd(start, window);
    // The text is copied out before the next Fill overwrites the buffer. A line of 600 characters,
    // if no refill cuts a window short, comes in pieces of 256, 256 and 88.
    line.Append(std::string_view(start, length));
    buffer_position_ += length;
    if (length == window) continue;  // no line end in this window
    const char end = start[length];
    // The Ctrl-Z stays in the buffer, so further reads give empty lines and nothing after it is
    // reached.
    if (static_cast<unsigned char>(end) == kEndOfFileMark) return Status::Ok();
    ++buffer_position_;
    return end == '\r' ? SkipLineFeed() : Status::Ok();
  }
}

Status LineReader::FindTextAfterEndMark(std::int64_t* offset) {
  *offset = -1;
  if (end_mark_offset_ < 0) return Status::Ok();
  std::int64_t position = 0;
  if (Status s = platform_.Seek(file_.id(), end_mark_offset_ + 1, SeekFrom::kStart, &position);
      !s.ok()) {
    return s;
  }
  // The seek left the buffered bytes out of step with the file, so they are dropped before Fill
  // adds their count to the start.
  buffer_end_ = 0;
  buffer_position_ = 0;
  buffer_start_ = end_mark_offset_ + 1;
  for (;;) {
    std::size_t got = 0;
    if (Status s = Fill(&got); !s.ok()) return s;
    if (got == 0) return Status::Ok();
    if (!OnlyEndOfFileMarks(std::string_view(buffer_.get(), got))) {
      *offset = end_mark_offset_;
      return Status::Ok();
    }
  }
}

bool LineReader::SeekTextFile(std::int64_t target) {
  if (!file_.is_open()) return false;
  std::int64_t position = 0;
  if (!platform_.Seek(file_.id(), 0, SeekFrom::kCurrent, &position).ok()) return false;
  const std::int64_t buffer_end = static_cast<std::int64_t>(buffer_end_);
  const std::int64_t relative = target - (position - buffer_end);
  // With the position at 1000 and 400 bytes held, the buffer covers 600 to 999: target 750 becomes
  // index 150, while 1000 needs a real seek.
  if (relative >= 0 && relative < buffer_end) {
    buffer_position_ = static_cast<std::size_t>(relative);
    buffer_start_ = position - buffer_end;
    return true;
  }
  if (!platform_.Seek(file_.id(), target, SeekFrom::kStart, &position).ok()) {
    buffer_start_ = -1;
    return false;
  }
  buffer_end_ = 0;
  buffer_position_ = 0;
  buffer_start_ = position;
  return true;
}

std::int64_t LineReader::TextFileLength() {
  if (!file_.is_open()) return -1;
  std::int64_t remembered = 0;
  std::int64_t length = 0;
  std::int64_t ignored = 0;
  if (!platform_.Seek(file_.id(), 0, SeekFrom::kCurrent, &remembered).ok()) return -1;
  if (!platform_.Seek(file_.id(), 0, SeekFrom::kEnd, &length).ok()) return -1;
  // The position must go back to the buffer's end, or the next Fill would read from the end of the
  // file.
  if (!platform_.Seek(file_.id(), remembered, SeekFrom::kStart, &ignored).ok()) return -1;
  return length;
}

Status LineReader::HeldBytes(std::int64_t* start, std::string_view* bytes) {
  *start = 0;
  *bytes = {};
  if (!file_.is_open()) return Status::Ok();
  if (buffer_start_ < 0) {
    std::int64_t position = 0;
    if (Status s = platform_.Seek(file_.id(), 0, SeekFrom::kCurrent, &position); !s.ok()) return s;
    buffer_start_ = position - static_cast<std::int64_t>(buffer_end_);
  }
  *start = buffer_start_;
  *bytes = std::string_view(buffer_.get(), buffer_end_);
  return Status::Ok();
}

}  // namespace zavo::dos
