// ComparingWriter: writes a file that will replace another, its original, through a LineWriter,
// comparing as it goes so that nothing is written while the result equals the original.
//
// Each write is compared at once with the original's bytes at the same offset instead of going
// to the file, up to the first difference; there the equal part is copied from the original and
// writing goes on as usual, straight into the LineWriter. The original's bytes are taken from
// the buffer of the LineReader that passes the original through where it holds them (bytes
// written straight from that buffer at their own offset are equal as they stand), and read
// through a handle of its own only where it does not, so a pass whose result equals the
// original reads it once.
//
// Every call returns a Status and prints nothing; a caller that treats a call as untested ends
// the run on failure.
#ifndef ZAVO_RUNTIME_COMPARING_WRITER_H_
#define ZAVO_RUNTIME_COMPARING_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dos/file.h"
#include "dos/platform.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace zavo::dos {

class ComparingWriter {
 public:
  explicit ComparingWriter(Platform& platform) : platform_(platform), output_(platform) {}
  ComparingWriter(const ComparingWriter&) = delete;
  ComparingWriter& operator=(const ComparingWriter&) = delete;

  // The file written: create it before the comparison begins, and flush and close it after the
  // comparison ended (EndComparison).
  LineWriter& output() { return output_; }

  // Begins the comparison of what is written from now on with `original`, which `input` has
  // open for reading and is passing through; output() is open and holds nothing yet. The
  // original ends where `input` stops reading (see LineReader::LimitReading). `input` must stay
  // open on the original until the comparison ends.
  Status CompareWith(std::string_view original, LineReader& input);
  // Write, WriteLines and WriteLine as LineWriter's, compared while the comparison runs.
  Status Write(std::string_view text);
  Status WriteLines(std::string_view lines) {
    if (original_.is_open()) return Write(lines);
    return output_.WriteLines(lines);
  }
  Status WriteLine(std::string_view line) {
    if (!original_.is_open()) [[likely]] {
      return output_.WriteLine(line);
    }
    return WriteLineCompared(line);
  }
  // Ends the comparison: when all that was written equals the whole original, SameAsOriginal()
  // is true and nothing at all was written; otherwise the equal start is copied from the
  // original into output(). Nothing to do when the comparison ended at a difference.
  Status EndComparison();
  bool SameAsOriginal() const { return same_as_original_; }
  // Whether the comparison still runs: all that was written so far equals the original's start.
  bool EqualToOriginalSoFar() const { return original_.is_open(); }

 private:
  Status WriteLineCompared(std::string_view line);
  // Whether `text` equals the original's bytes from offset compared_ on.
  Status MatchesOriginal(std::string_view text, bool* equal);
  // Reads up to `size` bytes of the original from `offset` into compare_buffer_; *got is less
  // only where the original ends.
  Status ReadOriginalAt(std::int64_t offset, std::size_t size, std::size_t* got);
  // Ends the comparison at a difference: the part found equal is copied from the original into
  // the file.
  Status CopyEqualPart();
  void CloseOriginal();

  Platform& platform_;
  LineWriter output_;
  File original_;                       // the original while the comparison runs
  LineReader* input_ = nullptr;         // the reader of the original, while it runs
  std::int64_t original_position_ = 0;  // position of the original's own handle
  std::int64_t compared_ = 0;           // bytes found equal to the original's start
  bool same_as_original_ = false;
  std::unique_ptr<char[]> compare_buffer_;
};

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_COMPARING_WRITER_H_
