// What a run holds of its files, and the end of the run that cleans up after them.
#include "replace/workspace.h"

#include <string>
#include <utility>

#include "runtime/file_queries.h"
#include "session/messages.h"
#include "text/control_bytes.h"

namespace zavo::logops {
namespace {

// The note on what the replaced log could not keep of its owner and group, naming exactly that;
// empty when it kept both. A root run that acts for a user lost them because it acts as that
// user, not because it lacks root's rights, and says so.
std::string LostAccessNote(const dos::AccessKept& kept, bool acting_for_user,
                           std::string_view shown) {
  const std::string note = std::string(session::kNotePrefix) + "caller log \"" +
                           std::string(shown) + "\" now belongs to ";
  if (acting_for_user) {
    if (kept.owner && kept.group) return {};
    if (kept.owner) {
      return note +
             "the group of the user ZAVO acts as; its old group could not be kept (ZAVO runs "
             "as root and acts as that user, who is not a member of it). Its owner and "
             "permissions were kept.";
    }
    return note +
           "the user ZAVO acts as and that user's group; its old owner and group could not "
           "be kept (ZAVO runs as root and acts as that user for the whole run). Its "
           "permissions were kept.";
  }
  if (!kept.owner && !kept.group) {
    return note +
           "the user running ZAVO and that user's group; its old owner and group could not be "
           "kept (not run as root, and not a member of the group). Its permissions were kept.";
  }
  if (!kept.owner) {
    return note +
           "the user running ZAVO; its old owner could not be kept (not run as root). Its group "
           "and permissions were kept.";
  }
  if (!kept.group) {
    return note +
           "the group of the user running ZAVO; its old group could not be kept (not a member "
           "of it). Its owner and permissions were kept.";
  }
  return {};
}

}  // namespace

void Workspace::HoldTemporaryNames(LockFile directory_lock) {
  may_remove_temporary_files_ = directory_lock.missing_error() == 0;
  directory_lock_ = std::move(directory_lock);
}

std::optional<dos::FileId> Workspace::log_handle() const {
  if (log_.is_open()) return log_.id();
  return std::nullopt;
}

dos::File Workspace::SwapLogHandle(dos::File log) {
  dos::File before = std::move(log_);
  log_ = std::move(log);
  return before;
}

void Workspace::NoteLogReplaced() {
  if (!replacement_access_kept_.owner) log_access_kept_.owner = false;
  if (!replacement_access_kept_.group) log_access_kept_.group = false;
}

void Workspace::RemoveTemporaryFiles(session::Run& run) const {
  for (std::string_view name : {session::kRewrittenLogName, session::kMovedLinesName}) {
    if (may_remove_temporary_files_ && dos::FileIsPresent(run.platform(), name)) {
      run.Must(run.platform().Remove(name), dos::IoDirection::kOther, "delete", name);
    }
  }
}

void Workspace::NoteOwnerChange(session::Run& run, std::string_view shown) const {
  // Started by root and acting as another user now.
  const bool acting_for_user = superuser_run_ && !run.platform().CurrentUser().Superuser();
  if (const std::string note = LostAccessNote(log_access_kept_, acting_for_user, shown);
      !note.empty()) {
    run.PrintLine(text::EscapeControlBytes(note));
  }
}

void Workspace::ReleaseLocks() {
  directory_lock_.Release();
  log_lock_.Release();
  log_ = dos::File();
}

}  // namespace zavo::logops
