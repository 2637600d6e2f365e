// Keeping the replaced caller log reachable until what it holds has been carried.
//
// Just before the rename over the log, the log's file gets a second name of its own beside it,
// ZAVOREC.<offset>.<log's file name>, made exclusively (a hard link). <offset> says how much of
// it the new log already holds. Before each round of the carry-over the name records the round
// too, ZAVOREC.<offset>-<end>-<log size>.<log's file name>: the stretch it writes and the new
// log's size just before; after the round is flushed the name moves on to the new offset, and
// it goes when the carry is complete. A run that ended within a round left the round's record:
// the next run counts the round as carried when the stretch is in the new log after that size
// (the round wrote it whole, in one write, at the end), carries only the rest when the log ends
// with the stretch's beginning (a write that stopped part way), and carries it whole otherwise,
// so that no round is lost, carried twice or torn. So a record that another program
// appends to the old log in the rename window is never held by the run's handle alone: a run
// that ends early leaves the file, and the next run on the log carries the rest before anything
// else (under the log's lock, so no two runs carry at once). Where the file system has no hard
// links, the carry-over goes on without the name.
#ifndef ZAVO_REPLACE_CARRY_RECORD_H_
#define ZAVO_REPLACE_CARRY_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/platform.h"
#include "replace/record_name.h"
#include "session/run.h"

namespace zavo::logops {

// No round of the carry writes more than this (the carry's buffer); the search reads as much.
inline constexpr std::size_t kLongestRound = 256 * 1024;

// What a second name records: how much of the old log the new log holds (`carried`) and, while a
// round of the carry is under way, the stretch it writes (from `carried` to `round_end`) and the
// new log's size just before (`log_end`); round_end is -1 between rounds.
struct CarryState {
  std::int64_t carried = -1;
  std::int64_t round_end = -1;
  std::int64_t log_end = -1;
};

// What the directory entry `entry` records for the log named `log_name`; carried is -1 for
// another entry.
CarryState CarryStateOf(std::string_view entry, std::string_view log_name);

// Moves the second name *name on to the one that records `state`. A failure ends the run with
// the fatal line.
void RecordCarry(session::Run& run, RecordName* name, const CarryState& state);

// Gives the log's file `log_file` (after links), the file open on `log`, the second name for
// `carried` bytes carried, in the log's directory open on `directory`; *name is that name, or
// empty when none could be made (no hard links, the name is taken, or `log_file` no longer
// names the file open on `log`, when the name made goes again).
void KeepReplacedLog(dos::Platform& platform, dos::FileId directory, std::string_view log_file,
                     dos::FileId log, std::int64_t carried, RecordName* name);

// Before a round that writes the old log from `carried` to `round_end` onto the new log, whose
// size is `log_end` just before: *name (when there is one, and `name` may be null) records the
// round and that size, and that is flushed to disk before the round. A failure ends the run with
// the fatal line.
void NoteRound(session::Run& run, RecordName* name, std::int64_t carried, std::int64_t round_end,
               std::int64_t log_end);

// After a flushed round: moves *name (when there is one, and `name` may be null) on to
// `carried`. A failure ends the run with the fatal line.
void NoteCarried(session::Run& run, RecordName* name, std::int64_t carried);

// Removes *name (when there is one and it still names the old log): the old log is no longer
// needed, or was not replaced.
void DropReplacedLog(dos::Platform& platform, RecordName* name);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_CARRY_RECORD_H_
