// RecordName: a file that the run keeps beside the caller log to record how far it has come (see
// carry_record.h and pending_library.h), reached only through the handle of the log's directory,
// which the run opened once, and known by the file it was when the run made it: before the run
// renames or removes it, it looks through that handle that the name still denotes that file, so
// that a name swapped meanwhile for another file (a link, another user's file) is left alone.
#ifndef ZAVO_REPLACE_RECORD_NAME_H_
#define ZAVO_REPLACE_RECORD_NAME_H_

#include <string>

#include "dos/platform.h"

namespace zavo::logops {

struct RecordName {
  dos::FileId directory = -1;  // the log's directory, open for the whole run
  std::string name;            // the directory part and the entry, as messages show it
  dos::FileInfo made;          // the file as the run made it
  bool empty() const { return name.empty(); }
};

// The record `name` in `directory` is the file `file` is open on, just made: *record names it
// from now on. False, with *record empty, when the name denotes another file.
bool TakeRecord(dos::Platform& platform, dos::FileId directory, std::string name, dos::FileId file,
                RecordName* record);

// Renames the record to `to` (never over an existing name) when its name still denotes the file
// made; ENOENT (the run's file is no longer there) when it denotes another file, which stays
// as it is.
dos::Status MoveRecord(dos::Platform& platform, RecordName* record, std::string to);

// Removes the record when its name still denotes the file made; *record is empty afterwards.
void DropRecord(dos::Platform& platform, RecordName* record);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_RECORD_NAME_H_
