// LineWriter: writes a text file through a buffer, on a Platform file. Writing a line writes its
// characters and CR LF, the log's format on every system.
//
// The writer only writes: an entry appended to an existing file is an EntryAppend's, and a file
// that will replace another is compared with it by a ComparingWriter, which feeds this writer.
//
// Every call returns a Status and prints nothing; a caller that treats a call as untested ends
// the run on failure. A failed write leaves the writer unusable until it is closed.
#ifndef ZAVO_RUNTIME_LINE_WRITER_H_
#define ZAVO_RUNTIME_LINE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dos/file.h"
#include "dos/platform.h"
#include "text/copy_chars.h"

namespace zavo::dos {

class LineWriter {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  explicit LineWriter(Platform& platform);
  ~LineWriter();  // releases an open file without flushing (as at the end of a DOS process)
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Removes whatever holds the name (a file, a link, a FIFO; never a directory) and creates a
  // new file exclusively, so that nothing planted under the name is ever written through.
  Status CreateFresh(std::string_view path);
  // Creates a new file exclusively: fails (EEXIST) when anything holds the name, which stays.
  Status CreateNew(std::string_view path);
  // Writes `text` as it is.
  Status Write(std::string_view text);
  // Writes whole lines with their line ends as they are. Into the buffer while it stays at most
  // half full; past that straight from `lines`, in one write together with what is buffered,
  // without a copy. A stretch of lines cut short by a line that is not as it should be is thus
  // gathered with that line and the stretch after it, and the file gets as few writes as if
  // all had been plain.
  Status WriteLines(std::string_view lines) {
    if (!file_.is_open() || buffer_end_ + lines.size() <= kGatherSize) return Write(lines);
    return WriteNow(lines);
  }
  Status WriteLine(std::string_view line) {
    if (file_.is_open() && line.size() + 2 <= kBufferSize - buffer_end_) [[likely]] {
      PutLine(line);
      return Status::Ok();
    }
    return WriteLineSlow(line);
  }
  // Writes what is buffered and then `bytes` to the file at once, without a copy of `bytes`.
  Status WriteNow(std::string_view bytes);
  // For a file that will be flushed to disk at the end: from now on each written stretch of
  // kWriteBackStretch bytes starts on its way to the disk at once, so the final Sync does not
  // wait for the whole file.
  void WriteBackEarly() { write_back_early_ = true; }
  // Writes buffered output and flushes the file to the disk.
  Status Sync();
  // Writes buffered output and closes the file. The writer is closed afterwards even when the
  // close failed.
  Status Close();
  // Lets go of the file without writing what is buffered, as the destructor does (a close's
  // failure changes nothing then).
  void Abandon();

  bool is_open() const { return file_.is_open(); }
  FileId handle() const { return file_.id(); }

 private:
  static constexpr std::int64_t kWriteBackStretch = 2 * 1024 * 1024;
  // Up to this much WriteLines gathers in the buffer.
  static constexpr std::size_t kGatherSize = kBufferSize / 2;

  // A line that does not fit into the buffer's room: written through Write, which flushes as
  // needed, so a line of any length is written whole.
  Status WriteLineSlow(std::string_view line);
  // Puts a line and CR LF into the buffer, which has room for them.
  void PutLine(std::string_view line) {
    char* out = buffer_.get() + buffer_end_;
    text::CopyChars(out, line.data(), line.size());
    out[line.size()] = '\r';
    out[line.size() + 1] = '\n';
    buffer_end_ += line.size() + 2;
  }
  // Writes buffered output to the file.
  Status Flush();
  // Writes `size` bytes to the file and keeps count for the early write-back.
  Status WriteThrough(const char* data, std::size_t size);
  // Counts written bytes and starts each finished stretch on its way to the disk.
  void CountWritten(std::size_t size);

  Platform& platform_;
  std::unique_ptr<char[]> buffer_;
  File file_;
  std::size_t buffer_end_ = 0;  // the bytes the buffer gathers
  bool write_back_early_ = false;
  std::int64_t written_ = 0;       // bytes written to the file through this writer
  std::int64_t written_back_ = 0;  // of those, how many are already on their way to disk
};

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_LINE_WRITER_H_
