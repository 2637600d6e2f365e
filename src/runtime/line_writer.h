// LineWriter: writes a text file through a buffer, on a Platform file. Writing a line writes its
// characters and CR LF, the log's format on every system.
//
// Besides a new file, a writer can append to an existing text file (where its end-of-file mark
// is cut off, and a failed write takes back what the writer added) or write a file that will
// replace one that a LineReader reads, comparing as it goes so that nothing is written while the
// result equals the original.
//
// Every call returns a Status and prints nothing; a caller that treats a call as untested ends
// the run on failure. A failed write leaves the writer unusable until it is closed.
#ifndef ZAVO_RUNTIME_LINE_WRITER_H_
#define ZAVO_RUNTIME_LINE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/file.h"
#include "dos/platform.h"
#include "runtime/line_reader.h"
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
  Status CreateNew(std::string_view path) { return Open(path, OpenMode::kCreateNew); }
  // Opens an existing file for appending. When a Ctrl-Z occurs in its last 128 bytes and nothing
  // but further Ctrl-Z bytes follows it, that trailing run of Ctrl-Z bytes is the end-of-file
  // mark, whatever its length: writing starts where the run begins and the file is cut there.
  // When text follows it, the writer stays closed and *text_after_mark receives that Ctrl-Z's
  // offset (it is -1 when the open went ahead). A failed write or flush of appended data takes
  // back what the writer wrote, but only where nothing follows it in the file; otherwise the
  // bytes stay and AppendLeftInPlace() tells so. Bytes the writer did not write are never cut.
  Status OpenAppend(std::string_view path, std::int64_t* text_after_mark);
  // After a failed write or flush of an append: whether bytes the writer wrote were left in the
  // file, because another program wrote after them (or the file could not be looked at).
  bool AppendLeftInPlace() const { return append_left_; }

  Status Write(std::string_view text);
  // Writes whole lines with their line ends as they are. Into the buffer while it stays at most
  // half full; past that straight from `lines`, in one write together with what is buffered,
  // without a copy. A stretch of lines cut short by a line that is not as it should be is thus
  // gathered with that line and the stretch after it, and the file gets as few writes as if
  // all had been plain.
  Status WriteLines(std::string_view lines) {
    if (!file_.is_open() || original_.is_open() || buffer_end_ + lines.size() <= kGatherSize) {
      return Write(lines);
    }
    return WriteAfterBuffered(lines);
  }
  Status WriteLine(std::string_view line) {
    if (file_.is_open() && !original_.is_open() && line.size() + 2 <= kBufferSize - buffer_end_)
        [[likely]] {
      PutLine(line);
      return Status::Ok();
    }
    return WriteLineSlow(line);
  }
  // For a file that will be flushed to disk at the end: from now on each written stretch of
  // kWriteBackStretch bytes starts on its way to the disk at once, so the final Sync does not
  // wait for the whole file.
  void WriteBackEarly() { write_back_early_ = true; }
  // For a file that will replace `original`, which `input` has open for reading and is passing
  // through: each write is compared at once with the original's bytes at the same offset
  // instead of going to the file, up to the first difference; there the equal part is copied
  // from the original and writing goes on as usual. The original's bytes are taken from
  // `input`'s buffer where it holds them (bytes written straight from that buffer at their own
  // offset are equal as they stand), and read through a handle of its own only where it does
  // not, so a pass whose result equals the original reads it once; the original ends where
  // `input` stops reading. `input` must stay open on the original until the comparison ends.
  // After Sync, SameAsOriginal() tells whether the output equals the original byte for byte,
  // in which case nothing at all was written or flushed.
  Status CompareWith(std::string_view original, LineReader& input);
  bool SameAsOriginal() const { return same_as_original_; }
  // Whether the comparison still runs: all that was written so far equals the original's start.
  bool EqualToOriginalSoFar() const { return original_.is_open(); }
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

  Status Open(std::string_view path, OpenMode open_mode);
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
  // Writes what is buffered and then `text` to the file.
  Status WriteAfterBuffered(std::string_view text);
  // Counts written bytes and starts each finished stretch on its way to the disk.
  void CountWritten(std::size_t size);
  // Whether `text` equals the original's bytes from offset compared_ on (while a comparison
  // runs; see CompareWith).
  Status MatchesOriginal(std::string_view text, bool* equal);
  // Reads up to `size` bytes of the original from `offset` into compare_buffer_; *got is less
  // only where the original ends.
  Status ReadOriginalAt(std::int64_t offset, std::size_t size, std::size_t* got);
  // Ends the comparison: the part found equal is copied from the original into the file.
  Status CopyEqualPart();
  void CloseOriginal();
  // After a failed write or flush of an append: see OpenAppend.
  void TakeBackAppended();

  Platform& platform_;
  std::unique_ptr<char[]> buffer_;
  File file_;
  std::size_t buffer_end_ = 0;      // the bytes the buffer gathers
  std::int64_t append_start_ = -1;  // length at an append open, for cutting back
  std::string appended_;            // what an append writer handed to the file so far
  bool append_left_ = false;        // bytes of an append left in place after a failure
  bool write_back_early_ = false;
  std::int64_t written_ = 0;            // bytes written to the file through this writer
  std::int64_t written_back_ = 0;       // of those, how many are already on their way to disk
  File original_;                       // the original while the comparison runs
  LineReader* input_ = nullptr;         // the reader of the original, while it runs
  std::int64_t original_position_ = 0;  // position of the original's own handle
  std::int64_t compared_ = 0;           // bytes found equal to the original's start
  bool same_as_original_ = false;
  std::unique_ptr<char[]> compare_buffer_;
};

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_LINE_WRITER_H_
