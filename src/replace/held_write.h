// Writing at the end of a log that other programs write too: other opens held off for the
// instant of the write where they can be, a wait while the log ends inside another program's
// record, and a write that stopped part way taken back while nobody else can have written.
#ifndef ZAVO_REPLACE_HELD_WRITE_H_
#define ZAVO_REPLACE_HELD_WRITE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/platform.h"

namespace zavo::logops {

// How long a write waits while the log ends inside another program's record, and how often it
// looks again.
inline constexpr std::int64_t kRecordInFlightWaitMillis = 500;
inline constexpr std::int64_t kLookAgainForRecordMillis = 1;

// Whether the log, open on `file`, ends inside a record: its last byte is no line end, so a
// writer may be between the writes of a record. The handle's position stays as it was.
bool EndsInsideRecord(dos::Platform& platform, dos::FileId file);

// Holds off other opens of the log through `file`, the run's only handle on it, as soon as no
// other program has it open; false when that did not happen within a brief wait (20 ms), or
// within half a second while the log ends inside a record (a program holds the log open all
// along). While it holds, no writer is between the writes of a record of its own: one that
// opens the log for each record has it closed, and the next waits until the write is done.
// Where no opens can be held, it still waits while the log ends inside a record, up to half a
// second.
bool HoldOpensOnceFree(dos::Platform& platform, dos::FileId file);

// How many bytes of `stretch`, from its start, the file open on `file` ends with, at or after
// byte `from`: what a write of `stretch` at the end that stopped part way left there (all of
// it when the file ends with the whole stretch; 0 for none).
dos::Status PrefixAtEnd(dos::Platform& platform, dos::FileId file, std::int64_t from,
                        std::string_view stretch, std::size_t* length);

// After a write of `stretch` through `file` (which appends) failed: takes back what of it
// reached the file after byte `from`, but only while nobody else can have written since: while
// `file` still holds off other opens (`held`, confirmed), or when it can hold them off now.
// Anything else is left as it is, for the next run's carry to finish.
void TakeBackPartialWrite(dos::Platform& platform, dos::FileId file, std::int64_t from,
                          std::string_view stretch, bool held);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_HELD_WRITE_H_
