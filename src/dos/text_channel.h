// TextChannel: a buffered text file with the DOS text rules, on a Platform file.
//
// Reading: a line ends at CR, at LF (the host's own line end) or before a Ctrl-Z (1Ah); at most
// 255 characters are kept and the rest of a longer line is skipped through its CR and one
// following LF (or through a bare LF). The end of the file is the end of the data or a Ctrl-Z:
// nothing after a Ctrl-Z is read. Writing a line writes its characters and CR LF, the log's
// format on every system.
//
// For a channel open for reading the buffer always holds the bytes that lie just before the
// file's current position: its first byte is at (position - BufferEnd()). SeekTextFile relies on
// that rule, and only this class changes the buffer's counters.
//
// Every call returns a Status and prints nothing; a caller that treats a call as untested ends
// the run on failure. A failed read or write leaves the channel unusable until it is closed.
#ifndef ZAVO_DOS_TEXT_CHANNEL_H_
#define ZAVO_DOS_TEXT_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dos/line_end_scan.h"
#include "dos/platform.h"
#include "text/copy_chars.h"
#include "text/short_string.h"

namespace zavo::dos {

class TextChannel {
 public:
  enum class Mode { kClosed, kInput, kOutput };
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr unsigned char kEndOfFileMark = dos::kEndOfFileMark;
  // Whether `bytes` holds nothing but Ctrl-Z bytes (also when it is empty).
  static bool OnlyEndOfFileMarks(std::string_view bytes);
  // How far one scan for a line end looks: more than a kept line, so a line costs one short scan
  // whatever the size of the buffer.
  static constexpr std::size_t kScanWindow = 256;
  static constexpr std::int64_t kWriteBackStretch = 2 * 1024 * 1024;
  // Up to this much WriteLines gathers in the buffer.
  static constexpr std::size_t kGatherSize = kBufferSize / 2;

  explicit TextChannel(Platform& platform);
  ~TextChannel();  // releases an open file without flushing (as at the end of a DOS process)
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  // Opens an existing file for reading, at its start.
  Status OpenRead(std::string_view path);
  // Removes whatever holds the name (a file, a link, a FIFO; never a directory) and creates a
  // new file exclusively, so that nothing planted under the name is ever written through.
  Status CreateFresh(std::string_view path);
  // Opens an existing file for appending. When a Ctrl-Z occurs in its last 128 bytes and nothing
  // but further Ctrl-Z bytes follows it, that trailing run of Ctrl-Z bytes is the end-of-file
  // mark, whatever its length: writing starts where the run begins and the file is cut there.
  // When text follows it, the channel stays closed and *text_after_mark receives that Ctrl-Z's
  // offset (it is -1 when the open went ahead). A failed write or flush of appended data takes
  // back what the channel wrote, but only where nothing follows it in the file; otherwise the
  // bytes stay and AppendLeftInPlace() tells so. Bytes the channel did not write are never cut.
  Status OpenAppend(std::string_view path, std::int64_t* text_after_mark);
  // Makes the file end at `end` for reading (-1: at its real end): a reader stops there, and so
  // does the comparison of an output channel with the original that this channel reads, so that
  // a pass covers exactly what was there when it began, whatever another program appends.
  void LimitReading(std::int64_t end) { read_limit_ = end; }
  std::int64_t read_limit() const { return read_limit_; }

  // After a failed write or flush of an append: whether bytes the channel wrote were left in the
  // file, because another program wrote after them (or the file could not be looked at).
  bool AppendLeftInPlace() const { return append_left_; }

  // True at the end of the data or before a Ctrl-Z.
  Status AtEnd(bool* at_end) {
    if (mode_ == Mode::kInput && buffer_position_ < buffer_end_ &&
        static_cast<unsigned char>(buffer_[buffer_position_]) != kEndOfFileMark) [[likely]] {
      *at_end = false;
      return Status::Ok();
    }
    return AtEndSlow(at_end);
  }
  // Reads the next line (empty at the end of the file). *line views it until the next call on
  // the channel: in the buffer for the usual line, which lies there whole with its CR LF,
  // otherwise in the channel's own copy.
  Status ReadLine(std::string_view* line) {
    if (mode_ == Mode::kInput && buffer_end_ - buffer_position_ > kScanWindow) [[likely]] {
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
  // For a channel open for reading: the bytes read from the file and not yet taken, which
  // stay valid until the next read; Skip takes the first `size` of them (whole lines only).
  std::string_view Buffered() const {
    return std::string_view(buffer_.get() + buffer_position_, buffer_end_ - buffer_position_);
  }
  void Skip(std::size_t size) { buffer_position_ += size; }
  // After AtEnd() was true at a Ctrl-Z: whether anything but Ctrl-Z bytes follows it in the
  // file. *offset receives that Ctrl-Z's offset, or -1 when the data ended without text after
  // a mark. Moves the file position; use it only when the pass is over.
  Status FindTextAfterEndMark(std::int64_t* offset);

  Status Write(std::string_view text);
  // Writes whole lines with their line ends as they are. Into the buffer while it stays at most
  // half full; past that straight from `lines`, in one write together with what is buffered,
  // without a copy. A stretch of lines cut short by a line that is not as it should be is thus
  // gathered with that line and the stretch after it, and the file gets as few writes as if
  // all had been plain.
  Status WriteLines(std::string_view lines) {
    if (mode_ != Mode::kOutput || original_ >= 0 || buffer_end_ + lines.size() <= kGatherSize) {
      return Write(lines);
    }
    return WriteAfterBuffered(lines);
  }
  Status WriteLine(std::string_view line) {
    if (mode_ == Mode::kOutput && original_ < 0 && line.size() + 2 <= kBufferSize - buffer_end_)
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
  // not, so a pass whose result equals the original reads it once. `input` must stay open on
  // the original until the comparison ends. After Sync, SameAsOriginal() tells whether the
  // output equals the original byte for byte, in which case nothing at all was written or
  // flushed.
  Status CompareWith(std::string_view original, TextChannel& input);
  bool SameAsOriginal() const { return same_as_original_; }
  // Whether the comparison still runs: all that was written so far equals the original's start.
  bool EqualToOriginalSoFar() const { return original_ >= 0; }
  // Writes buffered output to the file.
  Status Flush();
  // Writes buffered output and flushes the file to the disk.
  Status Sync();
  // Writes buffered output (for writing) and closes the file. The channel is closed afterwards
  // even when the close failed.
  Status Close();

  // Makes the next read of a channel open for reading start at byte `target`. A target inside
  // the buffered bytes only moves the buffer position: no system call, the buffer is kept. Any
  // other target moves the file position and empties the buffer. False, with the channel
  // unchanged, for a channel not open for reading or when the system refuses.
  [[nodiscard]] bool SeekTextFile(std::int64_t target);
  // The length of the channel's file in bytes, without disturbing the channel; -1 on failure
  // (also for a closed channel). Bytes that a channel open for writing still holds are not
  // counted.
  std::int64_t TextFileLength();

  Mode mode() const { return mode_; }
  FileId handle() const { return file_; }
  // The bytes the buffer holds (for reading) or gathers (for writing).
  std::size_t BufferEnd() const { return buffer_end_; }

 private:
  Status Open(std::string_view path, OpenMode open_mode, Mode mode);
  Status AtEndSlow(bool* at_end);
  Status ReadLineSlow(Text& line);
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
  // Refills the empty buffer from the file; *got is 0 at the end of the data.
  Status Fill(std::size_t* got);
  // Skips one LF when it is the next byte (after a CR).
  Status SkipLineFeed();
  // Writes `size` bytes to the file and keeps count for the early write-back.
  Status WriteThrough(const char* data, std::size_t size);
  // For a channel open for reading: *start receives the file offset of the buffer's first
  // byte and *bytes everything the buffer holds (taken or not); both are empty for another
  // channel. The offset is asked of the system only after a failed read or positioning left it
  // unknown.
  Status HeldBytes(std::int64_t* start, std::string_view* bytes);
  // Whether `text` equals the original's bytes from offset compared_ on (while a comparison
  // runs; see CompareWith).
  Status MatchesOriginal(std::string_view text, bool* equal);
  // Reads up to `size` bytes of the original from `offset` into compare_buffer_; *got is less
  // only where the original ends.
  Status ReadOriginalAt(std::int64_t offset, std::size_t size, std::size_t* got);
  // Ends the comparison: the part found equal is copied from the original into the file.
  Status CopyEqualPart();
  void CloseOriginal();
  // Writes what is buffered and then `text` to the file.
  Status WriteAfterBuffered(std::string_view text);
  // Counts written bytes and starts each finished stretch on its way to the disk.
  void CountWritten(std::size_t size);
  // After a failed write or flush of an append: see OpenAppend.
  void TakeBackAppended();

  Platform& platform_;
  std::unique_ptr<char[]> buffer_;
  Mode mode_ = Mode::kClosed;
  FileId file_ = -1;
  std::size_t buffer_end_ = 0;
  std::size_t buffer_position_ = 0;
  std::int64_t buffer_start_ = 0;      // file offset of the buffer's first byte; -1 not known
  std::int64_t end_mark_offset_ = -1;  // offset of the Ctrl-Z where AtEnd() last stopped
  std::int64_t read_limit_ = -1;       // where reading ends (-1: at the file's end)
  std::int64_t append_start_ = -1;     // length at an append open, for cutting back
  std::string appended_;               // what an append channel handed to the file so far
  bool append_left_ = false;           // bytes of an append left in place after a failure
  bool write_back_early_ = false;
  std::int64_t written_ = 0;            // bytes written to the file through this channel
  std::int64_t written_back_ = 0;       // of those, how many are already on their way to disk
  Text line_copy_;                      // a line that does not lie whole in the buffer
  FileId original_ = -1;                // the original while the comparison runs
  TextChannel* input_ = nullptr;        // the channel reading the original, while it runs
  std::int64_t original_position_ = 0;  // position of the original's own handle
  std::int64_t compared_ = 0;           // bytes found equal to the original's start
  bool same_as_original_ = false;
  std::unique_ptr<char[]> compare_buffer_;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_TEXT_CHANNEL_H_
