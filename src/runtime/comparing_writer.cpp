// The comparing writer: each write held against the original until the first difference, and
// the equal start copied from the original there.
#include "runtime/comparing_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/read_full.h"

namespace zavo::dos {
namespace {

constexpr std::size_t kCompareBufferSize = LineWriter::kBufferSize;

}  // namespace

Status ComparingWriter::CompareWith(std::string_view original, LineReader& input) {
  if (!output_.is_open() || original_.is_open()) return Status::Error(EBADF);
  if (Status s = File::Open(platform_, original, OpenMode::kRead, &original_); !s.ok()) return s;
  original_position_ = 0;
  compared_ = 0;
  same_as_original_ = false;
  input_ = &input;
  if (!compare_buffer_) compare_buffer_.reset(new char[kCompareBufferSize]);
  return Status::Ok();
}

void ComparingWriter::CloseOriginal() {
  input_ = nullptr;
  original_ = File();
}

Status ComparingWriter::Write(std::string_view text) {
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
  return output_.Write(text);
}

Status ComparingWriter::WriteLineCompared(std::string_view line) {
  if (Status s = Write(line); !s.ok()) return s;
  return Write("\r\n");
}

Status ComparingWriter::ReadOriginalAt(std::int64_t offset, std::size_t size, std::size_t* got) {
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

Status ComparingWriter::MatchesOriginal(std::string_view text, bool* equal) {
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
      size = std::min(size, kCompareBufferSize);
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

Status ComparingWriter::CopyEqualPart() {
  std::int64_t position = 0;
  Status s = platform_.Seek(original_.id(), 0, SeekFrom::kStart, &position);
  for (std::int64_t left = compared_; s.ok() && left > 0;) {
    const std::size_t chunk = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(kCompareBufferSize)));
    std::size_t got = 0;
    s = ReadFull(platform_, original_.id(), compare_buffer_.get(), chunk, &got);
    if (s.ok() && got > 0) s = output_.WriteNow(std::string_view(compare_buffer_.get(), got));
    if (s.ok() && got < chunk) s = Status::Error(EIO);  // the original lost its start meanwhile
    left -= static_cast<std::int64_t>(got);
  }
  CloseOriginal();
  return s;
}

Status ComparingWriter::EndComparison() {
  if (!original_.is_open()) return Status::Ok();
  // All output so far equals the original's start: the same file when the original ends too.
  std::size_t got = 0;
  if (Status s = ReadOriginalAt(compared_, 1, &got); !s.ok()) return s;
  if (got == 0) {
    same_as_original_ = true;
    CloseOriginal();
    return Status::Ok();
  }
  return CopyEqualPart();
}

}  // namespace zavo::dos
