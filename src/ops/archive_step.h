// RunArchiveCommand: the last step of /MOVE, which runs the finished archiver command through
// the command interpreter and reports the outcome.
#ifndef ZAVO_OPS_ARCHIVE_STEP_H_
#define ZAVO_OPS_ARCHIVE_STEP_H_

#include <cstdint>

#include "session/outcome.h"
#include "session/run.h"
#include "text/short_string.h"

namespace zavo::logops {

// The permission bits the archiver's new files may have for a log with `log_permissions`: at
// most the log's read and write bits, and search (execute) bits where they are readable, so that
// a directory the archiver makes can still be entered by those who may read it.
std::uint32_t ArchiveFileModes(std::uint32_t log_permissions);

// What the archive step is given.
struct ArchiveRequest {
  const Text& move_command;       // the finished command
  const Text& library_log_name;   // where the moved lines are
  std::uint32_t log_permissions;  // the caller log's permission bits
};

// Runs the command, whose new files are no more open than the log (ArchiveFileModes), and
// reports the outcome: kGoOn when the child ran and ended with code 0, kFinishRun after the
// report of any failure, which says where the moved lines are.
session::Outcome RunArchiveCommand(session::Run& run, const ArchiveRequest& request);

}  // namespace zavo::logops

#endif  // ZAVO_OPS_ARCHIVE_STEP_H_
