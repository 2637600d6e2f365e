// The DOS line writer: CR LF lines through a buffer, written as few times as the buffer allows.
#include "runtime/line_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zavo::dos {

LineWriter::LineWriter(Platform& platform) : platform_(platform), buffer_(new char[kBufferSize]) {}

LineWriter::~LineWriter() { Abandon(); }

void LineWriter::Abandon() {
  file_ = File();
  buffer_end_ = 0;
}

Status LineWriter::CreateNew(std::string_view path) {
  if (file_.is_open()) return Status::Error(EBADF);
  if (Status s = File::Open(platform_, path, OpenMode::kCreateNew, &file_); !s.ok()) return s;
  buffer_end_ = 0;
  write_back_early_ = false;
  written_ = 0;
  written_back_ = 0;
  return Status::Ok();
}

Status LineWriter::CreateFresh(std::string_view path) {
  // Mostly nothing is left under the name: the exclusive create alone makes the file then.
  // Otherwise the steps below, whose answer (EISDIR for a directory) the caller reports.
  if (CreateNew(path).ok()) return Status::Ok();
  FileInfo info;
  if (platform_.StatPath(path, &info).ok() && info.kind == FileKind::kDirectory) {
    return Status::Error(EISDIR);
  }
  // Whatever is left under the name goes; when it cannot, the exclusive create says why.
  (void)platform_.Remove(path);
  return CreateNew(path);
}

Status LineWriter::Write(std::string_view text) {
  if (!file_.is_open()) return Status::Error(EBADF);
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
  return s;
}

Status LineWriter::WriteThrough(const char* data, std::size_t size) {
  if (Status s = platform_.Write(file_.id(), data, size); !s.ok()) return s;
  CountWritten(size);
  return Status::Ok();
}

Status LineWriter::WriteNow(std::string_view bytes) {
  if (!file_.is_open()) return Status::Error(EBADF);
  if (buffer_end_ == 0) return WriteThrough(bytes.data(), bytes.size());
  const std::string_view buffered(buffer_.get(), buffer_end_);
  buffer_end_ = 0;
  if (Status s = platform_.WriteBoth(file_.id(), buffered, bytes); !s.ok()) return s;
  CountWritten(buffered.size() + bytes.size());
  return Status::Ok();
}

void LineWriter::CountWritten(std::size_t size) {
  written_ += static_cast<std::int64_t>(size);
  if (write_back_early_ && written_ - written_back_ >= kWriteBackStretch) {
    platform_.StartWriteBack(file_.id(), written_back_, written_ - written_back_);
    written_back_ = written_;
  }
}

Status LineWriter::Sync() {
  if (Status s = Flush(); !s.ok()) return s;
  return platform_.Sync(file_.id());
}

Status LineWriter::Close() {
  if (!file_.is_open()) return Status::Error(EBADF);
  Status result = Flush();
  const Status closed = file_.Close();
  if (result.ok()) result = closed;
  buffer_end_ = 0;
  return result;
}

}  // namespace zavo::dos
