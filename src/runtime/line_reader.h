// LineReader: reads a text file line by line with the DOS text rules, through a buffer, on a
// Platform file.
//
// A line ends at CR, at LF (the host's own line end) or before a Ctrl-Z (1Ah); at most 255
// characters are kept and the rest of a longer line is skipped through its CR and one following
// LF (or through a bare LF). The end of the file is the end of the data or a Ctrl-Z: nothing
// after a Ctrl-Z is read.
//
// The buffer always holds the bytes that lie just before the file's current position: its first
// byte is at (position - BufferEnd()). SeekTextFile relies on that rule, and only this class
// changes the buffer's counters.
//
// Every call returns a Status and prints nothing; a caller that treats a call as untested ends
// the run on failure. A failed read leaves the reader unusable until it is closed.
#ifndef ZAVO_RUNTIME_LINE_READER_H_
#define ZAVO_RUNTIME_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dos/file.h"
#include "dos/platform.h"
#include "runtime/line_end_scan.h"
#include "text/short_string.h"

namespace zavo::dos {

class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  // How far one scan for a line end looks: more than a kept line, so a line costs one short scan
  // whatever the size of the buffer.
  static constexpr std::size_t kScanWindow = 256;

  explicit LineReader(Platform& platform);
  ~LineReader() noexcept(false) {
    if (borrowed_) (void)file_.release();
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens an existing file for reading, at its start.
  Status OpenRead(std::string_view path);
  // Reads the file open on `file`, from its start: the handle stays the caller's, and Close (or
  // the reader's end) only lets go of it.
  Status ReadThrough(FileId file);
  // Closes the file; the reader is closed afterwards even when the close failed.
  Status Close();
  // Makes the file end at `end` for reading (-1: at its real end): reading stops there, and so
  // does a writer's comparison with the original that this reader reads (see
  // ComparingWriter::CompareWith), so that a pass covers exactly what was there when it began,
  // whatever another program appends.
  void LimitReading(std::int64_t end) { read_limit_ = end; }
  std::int64_t read_limit() const { return read_limit_; }

  // True at the end of the data or before a Ctrl-Z.
  Status AtEnd(bool* at_end) {
    // A closed reader holds nothing: the slow path says so.
    if (buffer_position_ < buffer_end_ &&
        static_cast<unsigned char>(buffer_[buffer_position_]) != kEndOfFileMark) [[likely]] {
      *at_end = false;
      return Status::Ok();
    }
    return AtEndSlow(at_end);
  }
  // Reads the next line (empty at the end of the file). *line views it until the next call on
  // the reader: in the buffer for the usual line, which lies there whole with its CR LF,
  // otherwise in the reader's own copy.
  Status ReadLine(std::string_view* line) {
    if (buffer_end_ - buffer_position_ > kScanWindow) [[likely]] {
      const char* start = buffer_.get() + buffer_position_;
      const std::size_t length = FindLineEnd(start, kScanWindow);
      if (length < kScanWindow && start[length] == '\r' && start[length + 1] == '\n') {
        *line = std::string_view(start, length);
        buffer_position_ += length + 2;
        return Status::Ok();
      }
    }
    const Status s = ReadLineSlow(line_copy_);
    *line = line_copy_.View();
    return s;
  }
  // Reads the next line into `line` (empty at the end of the file).
  Status ReadLine(Text& line) {
    std::string_view read;
    const Status s = ReadLine(&read);
    line.Assign(read);
    return s;
  }
  // The bytes read from the file and not yet taken, which stay valid until the next read; Skip
  // takes the first `size` of them (whole lines only).
  std::string_view Buffered() const {
    return std::string_view(buffer_.get() + buffer_position_, buffer_end_ - buffer_position_);
  }
  void Skip(std::size_t size) { buffer_position_ += size; }
  // After AtEnd() was true at a Ctrl-Z: whether anything but Ctrl-Z bytes follows it in the
  // file. *offset receives that Ctrl-Z's offset, or -1 when the data ended without text after
  // a mark. Moves the file position; use it only when the pass is over.
  Status FindTextAfterEndMark(std::int64_t* offset);

  // Makes the next read start at byte `target`. A target inside the buffered bytes only moves
  // the buffer position: no system call, the buffer is kept. Any other target moves the file
  // position and empties the buffer. False, with the reader unchanged, for a closed reader or
  // when the system refuses.
  [[nodiscard]] bool SeekTextFile(std::int64_t target);
  // The length of the file in bytes, without disturbing the reading; -1 on failure (also for a
  // closed reader).
  std::int64_t TextFileLength();

  // *start receives the file offset of the buffer's first byte and *bytes everything the buffer
  // holds (taken or not), valid until the next read; both are empty for a closed reader. The
  // offset is asked of the system only after a failed read or positioning left it unknown. A
  // writer comparing with the file takes the file's bytes from here where it can.
  Status HeldBytes(std::int64_t* start, std::string_view* bytes);

  FileId handle() const { return file_.id(); }
  // The bytes the buffer holds.
  std::size_t BufferEnd() const { return buffer_end_; }

 private:
  Status AtEndSlow(bool* at_end);
  Status ReadLineSlow(Text& line);
  // Refills the empty buffer from the file; *got is 0 at the end of the data.
  Status Fill(std::size_t* got);
  // Skips one LF when it is the next byte (after a CR).
  Status SkipLineFeed();

  Platform& platform_;
  std::unique_ptr<char[]> buffer_;
  // The counters of a file just opened, at its start.
  void StartReading();

  File file_;
  bool borrowed_ = false;  // file_ is the caller's handle (ReadThrough)
  std::size_t buffer_end_ = 0;
  std::size_t buffer_position_ = 0;
  std::int64_t buffer_start_ = 0;      // file offset of the buffer's first byte; -1 not known
  std::int64_t end_mark_offset_ = -1;  // offset of the Ctrl-Z where AtEnd() last stopped
  std::int64_t read_limit_ = -1;       // where reading ends (-1: at the file's end)
  Text line_copy_;                     // a line that does not lie whole in the buffer
};

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_LINE_READER_H_
