// Workspace: what one run holds of the files it works on, beside the services of session::Run.
// The lock calls fill it in, the rewrite of the log reads and updates it, and the run's end
// cleans up after it: the temporary files it may remove, the note on the log's owner.
#ifndef ZAVO_REPLACE_WORKSPACE_H_
#define ZAVO_REPLACE_WORKSPACE_H_

#include <string>

#include "dos/platform.h"

namespace zavo::logops {

struct Workspace {
  // The lock handle on the caller log (-1: none), held by the run for its whole length; once
  // the log is replaced, a handle of the new log.
  dos::FileId log_lock = -1;
  // The log's lock file that the run holds (empty: none; the lock is log_lock's own then), which
  // keeps other runs off the log for the whole run and goes at its end.
  std::string log_lock_file;
  // Whether the temporary files of the current directory are the run's own to remove at its
  // end: it holds the directory's lock, and no file of the user carries one of their names.
  bool may_remove_temporary_files = false;
  // Whether the run holds the lock file of the current directory, which it removes at its end.
  bool holds_directory_lock_file = false;
  // What the temporary file that may replace the log kept of the log's owner and group; once it
  // has replaced the log, what the log lost (noted at the end): it belongs to the user running
  // the program, or to that user's group, instead.
  dos::AccessKept replacement_access_kept;
  dos::AccessKept log_access_kept;
  // The run was started by the superuser (and may act for another user since): the command
  // interpreter, too, must be one that no other user could change.
  bool superuser_run = false;
};

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_WORKSPACE_H_
