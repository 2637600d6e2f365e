// Keeping the calls that /MOVE moves in exactly one place when a run ends between the library
// log's placement and the caller log's replacement.
//
// The library log takes its name first, so that the moved calls are never lost; a run that ends
// before the caller log is replaced leaves them in both. So just before the library log takes
// its name, a file beside the caller log, ZAVOLIB.<log's file name>, made exclusively and
// flushed, records which file that is (its full name, device and inode, and its directory's
// device and inode); it goes once the log is replaced. The next run on the log, right after it
// takes the log's lock, finds it: where the library log is still the file the record names and
// the caller log still begins with exactly its bytes (it was not replaced), the library log
// goes, with one line saying so, and a later /MOVE makes it again; it is removed only from the
// directory open on a handle whose identity is the record's, as the file found there, so that a
// directory link turned meanwhile removes nothing elsewhere. A record without the directory's
// identity (an earlier version's) proves no run's placement: the library log is left, with one
// line naming it. Otherwise (a record that does not read whole included: its run ended
// while writing it, before the library log took its name) only the record goes.
//
// Once the caller log is replaced the record moves on to ZAVOARC.<log's file name>, which goes
// once the archive command has run. A run that ended in between (after the log's replacement,
// before or during the archive command) leaves it: the next run names a library log that is
// still there on one line, as not archived, and leaves it for the sysop; the record goes.
//
// Either record counts only as what a run leaves, judged through the handle it is read from: a
// regular file of the log's owner with no other name (a hard link to some other file has two),
// opened without following a link. Anything else under the name is left as it is.
#ifndef ZAVO_REPLACE_PENDING_LIBRARY_H_
#define ZAVO_REPLACE_PENDING_LIBRARY_H_

#include <string>
#include <string_view>

#include "dos/platform.h"
#include "replace/record_name.h"
#include "replace/workspace.h"
#include "session/run.h"

namespace zavo::logops {

// Records that the sealed file `moved` is about to take the library log's name `library`, beside
// the caller log `log_file`, in its directory open on `directory`; *record is the record, or
// empty when none could be made (then the move goes on as without it).
void NotePendingLibrary(dos::Platform& platform, dos::FileId directory, std::string_view log_file,
                        std::string_view library, const dos::FileInfo& moved, RecordName* record);

// Removes *record (when there is one): the library log is archived or gone.
void DropPendingLibrary(dos::Platform& platform, RecordName* record);

// The caller log was replaced: *record (when there is one) moves on to the record of a library
// log still to be archived (empty when it could not: then it is removed).
void NoteLibraryToArchive(dos::Platform& platform, RecordName* record);

// Finishes what an earlier /MOVE on the log `file` (`shown` in the messages) left, as above: the
// records are reached through the log's directory that `workspace` holds, and the log is read
// through the run's handle on it.
void FinishEarlierMove(session::Run& run, const Workspace& workspace, std::string_view file,
                       std::string_view shown);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_PENDING_LIBRARY_H_
