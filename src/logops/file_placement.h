// Putting a finished file in place without ever losing what it replaces.
//
// The rewritten log and the moved lines are written to temporary files in the current
// directory, flushed to disk and closed first. Then one rename puts each in place and the
// directory is flushed, so that at every instant the full old or the full new content is under
// the final name. When the final name lies on another file system, the content is first copied
// beside it (under the temporary file's own name in that directory) and flushed, then renamed.
// This is the one routine every rewrite uses.
#ifndef ZAVO_LOGOPS_FILE_PLACEMENT_H_
#define ZAVO_LOGOPS_FILE_PLACEMENT_H_

#include <string_view>

#include "dos/platform.h"
#include "dos/text_channel.h"
#include "driver/run.h"

namespace zavo::logops {

// Flushes `channel` (open on the temporary file `name`) to disk and closes it; a failure ends
// the run with the fatal line, before anything is replaced.
void SealTemporaryFile(driver::Run& run, dos::TextChannel& channel, std::string_view name);

// Renames `from` to `to` (across file systems by a flushed copy beside `to`), then flushes the
// directory of `to`; a failure of that last flush ends the run with the fatal line. Returns the
// failure of the rename or the copy, with `from` and `to` as they were.
dos::Status MoveIntoPlace(driver::Run& run, std::string_view from, std::string_view to,
                          dos::RenameMode mode);

enum class LogReplacement {
  kDone,
  kLogReadOnly,  // the log may not be deleted or replaced; it is unchanged
  kFailed,       // the rename or the copy failed; the log is unchanged
  kLogChanged,   // another program changed the log since it was opened; it is left as it is
};

struct LogReplacementResult {
  LogReplacement outcome;
  dos::Status status;
};

// True when the log at `log_path` is no longer the file that OpenLogPair saw as `log_at_start`
// (another program wrote to it, replaced it or removed it).
bool LogChangedSince(dos::Platform& platform, std::string_view log_path,
                     const dos::FileInfo& log_at_start);

// Replaces the caller log at `log_path` by the sealed file `from`. A log that is a symbolic link
// is replaced at its target; a log with other hard links is replaced as a new file, so the other
// names keep the old content. `log_at_start` is what OpenLogPair saw.
LogReplacementResult ReplaceLog(driver::Run& run, std::string_view from, std::string_view log_path,
                                const dos::FileInfo& log_at_start);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_FILE_PLACEMENT_H_
