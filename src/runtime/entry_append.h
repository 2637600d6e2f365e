// EntryAppend: adds an entry (a few lines, each with CR LF) at the end of an existing text file,
// on a Platform file, and takes back only its own bytes when the write or the flush fails.
//
// The file's end-of-file mark is cut off first. The entry is held in memory until Sync, which
// hands it to the file in one write and flushes it to the disk.
//
// Every call returns a Status and prints nothing; a caller that treats a call as untested ends
// the run on failure.
#ifndef ZAVO_RUNTIME_ENTRY_APPEND_H_
#define ZAVO_RUNTIME_ENTRY_APPEND_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/file.h"
#include "dos/platform.h"

namespace zavo::dos {

class EntryAppend {
 public:
  explicit EntryAppend(Platform& platform) : platform_(platform) {}
  EntryAppend(const EntryAppend&) = delete;
  EntryAppend& operator=(const EntryAppend&) = delete;

  // Opens an existing file for appending. When a Ctrl-Z occurs in its last 128 bytes and nothing
  // but further Ctrl-Z bytes follows it, that trailing run of Ctrl-Z bytes is the end-of-file
  // mark, whatever its length: the entry goes where the run begins and the file is cut there.
  // When text follows it, the file stays closed and *text_after_mark receives that Ctrl-Z's
  // offset (it is -1 when the open went ahead).
  Status Open(std::string_view path, std::int64_t* text_after_mark);
  // Before Open: an end-of-file mark is not to be cut. Open then leaves a file that ends in one
  // closed and unchanged, and EndsInMark() tells so (the entry would go inside the file, where a
  // run that does not hold the log's lock could overwrite another's or copy past it).
  void KeepEndMark() { keep_end_mark_ = true; }
  bool EndsInMark() const { return ends_in_mark_; }
  // Adds `line` and CR LF to the entry.
  void AddLine(std::string_view line);
  // Writes the entry at the end of the file and flushes the file to the disk. When the write or
  // the flush fails, what reached the file of the entry is taken back, but only where nothing
  // follows it in the file; otherwise the bytes stay and LeftInPlace() tells so. Bytes the entry
  // did not write are never cut.
  Status Sync();
  // After a failed Sync: whether bytes of the entry were left in the file, because another
  // program wrote after them (or the file could not be looked at).
  bool LeftInPlace() const { return left_in_place_; }
  // Closes the file; it is closed afterwards even when the close failed.
  Status Close() { return file_.Close(); }
  // Lets go of the file and of an entry not yet written.
  void Abandon();

  FileId handle() const { return file_.id(); }

 private:
  // Where the entry goes: past the file's end, its end-of-file mark cut off (see Open).
  Status FindAppendOffset(std::int64_t* append_at, std::int64_t* text_after_mark);
  // After a failed write or flush: see Sync.
  void TakeBack();

  Platform& platform_;
  File file_;
  std::string entry_;              // the lines added, with their CR LF
  std::int64_t append_start_ = 0;  // the file's length after the open, where the entry goes
  bool left_in_place_ = false;
  bool keep_end_mark_ = false;
  bool ends_in_mark_ = false;
};

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_ENTRY_APPEND_H_
