/*
 * Puts a counting gate in front of another platform, so that a test can make the k-th call, or the
 * calls from it on, fail, or stop the program there as a crash would. Most overrides take the same
 * two steps: Admit counts and traces the call and decides its fate, then the call either goes on
 * through ForwardingPlatform or returns the chosen error without reaching the target. Close, the
 * two writes and WriteConsole differ. One count runs across all kinds of call, so k is a place in
 * the program's whole sequence of calls, not among calls of one kind.
 */
#include "support/fault_injection.h"

#include <algorithm>
#include <cerrno>
#include <exception>

namespace zavo::testing {

// The switch has no default label, so a compiler that checks enum switches can warn when a new
// enumerator lacks a name here.
std::string_view PlatformCallName(PlatformCall call) {
  switch (call) {
    case PlatformCall::kOpen:
      return "Open";
    case PlatformCall::kRead:
      return "Read";
    case PlatformCall::kWrite:
      return "Write";
    case PlatformCall::kSeek:
      return "Seek";
    case PlatformCall::kTruncate:
      return "Truncate";
    case PlatformCall::kSync:
      return "Sync";
    case PlatformCall::kClose:
      return "Close";
    case PlatformCall::kStatHandle:
      return "StatHandle";
    case PlatformCall::kApplyAccess:
      return "ApplyAccess";
    case PlatformCall::kOpenDirectory:
      return "OpenDirectory";
    case PlatformCall::kTryLock:
      return "TryLock";
    case PlatformCall::kFindWriters:
      return "FindWriters";
    case PlatformCall::kHoldOpens:
      return "HoldOpens";
    case PlatformCall::kReleaseOpens:
      return "ReleaseOpens";
    case PlatformCall::kHoldsOpens:
      return "HoldsOpens";
    case PlatformCall::kStatPath:
      return "StatPath";
    case PlatformCall::kRemove:
      return "Remove";
    case PlatformCall::kStatAt:
      return "StatAt";
    case PlatformCall::kRemoveAt:
      return "RemoveAt";
    case PlatformCall::kOpenAt:
      return "OpenAt";
    case PlatformCall::kRenameAt:
      return "RenameAt";
    case PlatformCall::kLinkAt:
      return "LinkAt";
    case PlatformCall::kRename:
      return "Rename";
    case PlatformCall::kLink:
      return "Link";
    case PlatformCall::kListNames:
      return "ListNames";
    case PlatformCall::kSyncDirectory:
      return "SyncDirectoryOf";
    case PlatformCall::kResolveLinks:
      return "ResolveLinks";
    case PlatformCall::kStatLink:
      return "StatLink";
    case PlatformCall::kReadLink:
      return "ReadLink";
    case PlatformCall::kFindUser:
      return "FindUser";
    case PlatformCall::kWritersOf:
      return "WritersOf";
    case PlatformCall::kActAs:
      return "ActAs";
    case PlatformCall::kFreeSpace:
      return "FreeSpace";
    case PlatformCall::kDirectoryName:
      return "DirectoryName";
    case PlatformCall::kNameWriter:
      return "NameWriter";
    case PlatformCall::kWriteConsole:
      return "WriteConsole";
    case PlatformCall::kRunCommand:
      return "RunCommand";
  }
  return "?";
}

std::string_view FaultModeName(FaultMode mode) {
  switch (mode) {
    case FaultMode::kNone:
      return "no fault";
    case FaultMode::kOnlyCallK:
      return "call k fails";
    case FaultMode::kFromCallK:
      return "calls from k on fail";
    case FaultMode::kCrashAtK:
      return "crash at call k";
  }
  return "?";
}

// Where a call has two errors, the parity of k picks one, so runs with successive values of k meet
// both: a Write gets ENOSPC at k = 3 and EIO at k = 4.
int InjectedError(PlatformCall call, std::int64_t k) {
  const bool second = k % 2 == 0;
  switch (call) {
    case PlatformCall::kWrite:
      return second ? EIO : ENOSPC;
    case PlatformCall::kOpen:
    case PlatformCall::kOpenAt:
    case PlatformCall::kOpenDirectory:
      // An even k stands for a process with no descriptors left, an odd one for access refused.
      return second ? EMFILE : EACCES;
    case PlatformCall::kApplyAccess:
      return second ? EIO : EROFS;
    case PlatformCall::kTryLock:
      return second ? EIO : ENOLCK;  // ENOLCK: the file system keeps no locks
    case PlatformCall::kRename:
    case PlatformCall::kRenameAt:
      return second ? EACCES : EIO;
    case PlatformCall::kRemove:
    case PlatformCall::kRemoveAt:
      return EACCES;
    case PlatformCall::kRunCommand:
      return ENOENT;  // the interpreter cannot be started
    case PlatformCall::kActAs:
      return EPERM;
    // kLink and kLinkAt land here as well, so they fail with EIO for every k, while the renames
    // alternate.
    default:
      return EIO;  // reads, seeks, truncation, flushes, closes, queries
  }
}

FaultInjectingPlatform::FaultInjectingPlatform(dos::Platform& target, FaultMode mode,
                                               std::int64_t k)
    : ForwardingPlatform(target), mode_(mode), k_(k) {}

// Returns 0 to let the call through or the errno value to report, and throws at the crash call.
// Counting and tracing come before any decision, so failed calls and calls made after a crash are
// in the trace too.
int FaultInjectingPlatform::Admit(PlatformCall call) {
  ++calls_;
  trace_.push_back(call);
  // Cleanup code may go on calling while the crash unwinds. It gets EIO, and of these late calls
  // only Close still reaches the target.
  if (crashed_) return EIO;
  const bool at_k = calls_ == k_;
  if (mode_ == FaultMode::kCrashAtK && at_k) {
    // Set before the throw, so that calls made by destructors on the way out are already refused.
    crashed_ = true;
    first_fault_ = {calls_, call, 0};
    // With an exception already in flight this call may come from a destructor, and a second
    // exception leaving it would end the process through std::terminate.
    if (std::uncaught_exceptions() > 0) return EIO;  // see the header
    throw SimulatedCrash{calls_};
  }
  // Console writes are counted and can be the crash call, but the other modes do not fail them.
  // When call k is a console write, a kOnlyCallK run therefore injects nothing.
  if (call == PlatformCall::kWriteConsole) return 0;
  // With k_ = 3, kOnlyCallK fails call 3 alone, and kFromCallK fails calls 3, 4, 5 and so on.
  const bool fails =
      (mode_ == FaultMode::kOnlyCallK && at_k) || (mode_ == FaultMode::kFromCallK && calls_ >= k_);
  if (!fails) return 0;
  // k_ decides and not calls_, so each kind of call keeps one error through a kFromCallK run: with
  // k_ = 4, each failing Write gives EIO.
  const int error = InjectedError(call, k_);
  // Once injected() is true the record is left alone, so later failures do not replace it.
  if (!injected()) first_fault_ = {calls_, call, error};
  return error;
}

using dos::Status;

// The call names the base class on purpose: unqualified, it would enter this override again. After
// a fault *file is not set and there is no handle to close.
Status FaultInjectingPlatform::Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) {
  if (int e = Admit(PlatformCall::kOpen)) return Status::Error(e);
  return ForwardingPlatform::Open(path, mode, file);
}

// A fault returns before the target is asked, so the buffer, *got and the file position stay as
// they were.
Status FaultInjectingPlatform::Read(dos::FileId file, char* buffer, std::size_t size,
                                    std::size_t* got) {
  if (int e = Admit(PlatformCall::kRead)) return Status::Error(e);
  return ForwardingPlatform::Read(file, buffer, size, got);
}

// Lets a failing write leave its first part_first_ bytes behind. With part_first_ at 4 and 10
// bytes of data, 4 reach the target; with 20, all 10 do, and the call still reports its error.
int FaultInjectingPlatform::AdmitWrite(dos::FileId file, std::string_view data) {
  const auto write_part = [&] {
    const std::size_t part = std::min(part_first_, data.size());
    // Goes to the base Write so that the part is not counted as a call of its own. Its status is
    // dropped because the caller gets the injected error or the crash.
    if (part > 0) (void)ForwardingPlatform::Write(file, data.data(), part);
  };
  try {
    const int error = Admit(PlatformCall::kWrite);
    // Admit also returns an error for calls made after a crash, and those must leave nothing
    // behind.
    if (error != 0 && !crashed_) write_part();
    return error;
  } catch (const SimulatedCrash&) {
    // At the crash call Admit throws instead of returning, so the part is written here before the
    // same exception goes on.
    write_part();
    throw;
  }
}

Status FaultInjectingPlatform::Write(dos::FileId file, const char* data, std::size_t size) {
  if (int e = AdmitWrite(file, std::string_view(data, size))) return Status::Error(e);
  return ForwardingPlatform::Write(file, data, size);
}

// Counts as one call, of the same kind as Write. A fault can leave a part of first but nothing of
// second: with 6 and 10 bytes, at most 6 arrive.
Status FaultInjectingPlatform::WriteBoth(dos::FileId file, std::string_view first,
                                         std::string_view second) {
  if (int e = AdmitWrite(file, first)) return Status::Error(e);
  return ForwardingPlatform::WriteBoth(file, first, second);
}

Status FaultInjectingPlatform::Seek(dos::FileId file, std::int64_t offset, dos::SeekFrom from,
                                    std::int64_t* position) {
  if (int e = Admit(PlatformCall::kSeek)) return Status::Error(e);
  return ForwardingPlatform::Seek(file, offset, from, position);
}

Status FaultInjectingPlatform::Truncate(dos::FileId file, std::int64_t size) {
  if (int e = Admit(PlatformCall::kTruncate)) return Status::Error(e);
  return ForwardingPlatform::Truncate(file, size);
}

// A failed flush does nothing at all: over a FakeFileSystem the durable content stays as it was
// before the call.
Status FaultInjectingPlatform::Sync(dos::FileId file) {
  if (int e = Admit(PlatformCall::kSync)) return Status::Error(e);
  return ForwardingPlatform::Sync(file);
}

// When this is the crash call, Admit throws and the target's handle stays open. Closes made after
// the crash report EIO but still release theirs.
Status FaultInjectingPlatform::Close(dos::FileId file) {
  // A failing close has still released the handle, as close() does on Linux.
  const int e = Admit(PlatformCall::kClose);
  const Status closed = ForwardingPlatform::Close(file);
  return e != 0 ? Status::Error(e) : closed;
}

Status FaultInjectingPlatform::StatHandle(dos::FileId file, dos::FileInfo* info) {
  if (int e = Admit(PlatformCall::kStatHandle)) return Status::Error(e);
  return ForwardingPlatform::StatHandle(file, info);
}

Status FaultInjectingPlatform::ApplyAccess(dos::FileId file, const dos::FileInfo& model,
                                           dos::AccessKept* kept) {
  if (int e = Admit(PlatformCall::kApplyAccess)) return Status::Error(e);
  return ForwardingPlatform::ApplyAccess(file, model, kept);
}

Status FaultInjectingPlatform::OpenDirectory(std::string_view path, dos::FileId* file) {
  if (int e = Admit(PlatformCall::kOpenDirectory)) return Status::Error(e);
  return ForwardingPlatform::OpenDirectory(path, file);
}

// A fault is an error status with *taken not set. That differs from a lock held elsewhere, which
// FakeFileSystem reports as Ok with *taken false.
Status FaultInjectingPlatform::TryLock(dos::FileId file, bool* taken) {
  if (int e = Admit(PlatformCall::kTryLock)) return Status::Error(e);
  return ForwardingPlatform::TryLock(file, taken);
}

Status FaultInjectingPlatform::FindWriters(dos::FileId file, bool* found) {
  if (int e = Admit(PlatformCall::kFindWriters)) return Status::Error(e);
  return ForwardingPlatform::FindWriters(file, found);
}

Status FaultInjectingPlatform::HoldOpens(dos::FileId file) {
  if (int e = Admit(PlatformCall::kHoldOpens)) return Status::Error(e);
  return ForwardingPlatform::HoldOpens(file);
}

// After a fault the target has not been told to release, so a hold taken earlier through HoldOpens
// is still in place there.
Status FaultInjectingPlatform::ReleaseOpens(dos::FileId file) {
  if (int e = Admit(PlatformCall::kReleaseOpens)) return Status::Error(e);
  return ForwardingPlatform::ReleaseOpens(file);
}

Status FaultInjectingPlatform::HoldsOpens(dos::FileId file, bool* holding) {
  if (int e = Admit(PlatformCall::kHoldsOpens)) return Status::Error(e);
  return ForwardingPlatform::HoldsOpens(file, holding);
}

Status FaultInjectingPlatform::StatPath(std::string_view path, dos::FileInfo* info) {
  if (int e = Admit(PlatformCall::kStatPath)) return Status::Error(e);
  return ForwardingPlatform::StatPath(path, info);
}

Status FaultInjectingPlatform::Remove(std::string_view path) {
  if (int e = Admit(PlatformCall::kRemove)) return Status::Error(e);
  return ForwardingPlatform::Remove(path);
}

// The calls that work from a directory handle are kinds of their own in the trace, but they share
// the one count with the calls by path.
Status FaultInjectingPlatform::StatAt(dos::FileId directory, std::string_view path,
                                      dos::FileInfo* info) {
  if (int e = Admit(PlatformCall::kStatAt)) return Status::Error(e);
  return ForwardingPlatform::StatAt(directory, path, info);
}

Status FaultInjectingPlatform::RemoveAt(dos::FileId directory, std::string_view path) {
  if (int e = Admit(PlatformCall::kRemoveAt)) return Status::Error(e);
  return ForwardingPlatform::RemoveAt(directory, path);
}

Status FaultInjectingPlatform::OpenAt(dos::FileId directory, std::string_view path,
                                      dos::OpenMode mode, dos::FileId* file) {
  if (int e = Admit(PlatformCall::kOpenAt)) return Status::Error(e);
  return ForwardingPlatform::OpenAt(directory, path, mode, file);
}

Status FaultInjectingPlatform::RenameAt(dos::FileId directory, std::string_view from,
                                        std::string_view to, dos::RenameMode mode) {
  if (int e = Admit(PlatformCall::kRenameAt)) return Status::Error(e);
  return ForwardingPlatform::RenameAt(directory, from, to, mode);
}

Status FaultInjectingPlatform::LinkAt(dos::FileId directory, std::string_view from,
                                      std::string_view to) {
  if (int e = Admit(PlatformCall::kLinkAt)) return Status::Error(e);
  return ForwardingPlatform::LinkAt(directory, from, to);
}

// A failed rename has not happened, and both names are as before. The case where the rename takes
// effect and an error still comes back is not produced here.
Status FaultInjectingPlatform::Rename(std::string_view from, std::string_view to,
                                      dos::RenameMode mode) {
  if (int e = Admit(PlatformCall::kRename)) return Status::Error(e);
  return ForwardingPlatform::Rename(from, to, mode);
}

Status FaultInjectingPlatform::Link(std::string_view from, std::string_view to) {
  if (int e = Admit(PlatformCall::kLink)) return Status::Error(e);
  return ForwardingPlatform::Link(from, to);
}

// After a fault *names holds what the caller passed in; it is not cleared.
Status FaultInjectingPlatform::ListNames(std::string_view directory,
                                         std::vector<std::string>* names) {
  if (int e = Admit(PlatformCall::kListNames)) return Status::Error(e);
  return ForwardingPlatform::ListNames(directory, names);
}

// Over a FakeFileSystem a fault here leaves changed entries visible but not durable, so a later
// Crash() undoes them.
Status FaultInjectingPlatform::SyncDirectoryOf(std::string_view path) {
  if (int e = Admit(PlatformCall::kSyncDirectory)) return Status::Error(e);
  return ForwardingPlatform::SyncDirectoryOf(path);
}

Status FaultInjectingPlatform::ResolveLinks(std::string_view path, std::string* target) {
  if (int e = Admit(PlatformCall::kResolveLinks)) return Status::Error(e);
  return ForwardingPlatform::ResolveLinks(path, target);
}

Status FaultInjectingPlatform::StatLink(std::string_view path, dos::FileInfo* info) {
  if (int e = Admit(PlatformCall::kStatLink)) return Status::Error(e);
  return ForwardingPlatform::StatLink(path, info);
}

Status FaultInjectingPlatform::ReadLink(std::string_view path, std::string* target) {
  if (int e = Admit(PlatformCall::kReadLink)) return Status::Error(e);
  return ForwardingPlatform::ReadLink(path, target);
}

Status FaultInjectingPlatform::FindUser(std::uint32_t user, dos::UserEntry* entry) {
  if (int e = Admit(PlatformCall::kFindUser)) return Status::Error(e);
  return ForwardingPlatform::FindUser(user, entry);
}

Status FaultInjectingPlatform::WritersOf(std::string_view path, dos::Writers* writers) {
  if (int e = Admit(PlatformCall::kWritersOf)) return Status::Error(e);
  return ForwardingPlatform::WritersOf(path, writers);
}

// The injected error is EPERM for every k, and the target is not asked to change user or group.
Status FaultInjectingPlatform::ActAs(std::uint32_t user, std::uint32_t group) {
  if (int e = Admit(PlatformCall::kActAs)) return Status::Error(e);
  return ForwardingPlatform::ActAs(user, group);
}

Status FaultInjectingPlatform::FreeSpace(std::string_view directory, std::int64_t* bytes) {
  if (int e = Admit(PlatformCall::kFreeSpace)) return Status::Error(e);
  return ForwardingPlatform::FreeSpace(directory, bytes);
}

Status FaultInjectingPlatform::DirectoryName(std::string_view path, std::string* directory) {
  if (int e = Admit(PlatformCall::kDirectoryName)) return Status::Error(e);
  return ForwardingPlatform::DirectoryName(path, directory);
}

Status FaultInjectingPlatform::NameWriter(dos::FileId file, std::string* writer) {
  if (int e = Admit(PlatformCall::kNameWriter)) return Status::Error(e);
  return ForwardingPlatform::NameWriter(file, writer);
}

// Admit gives an error here only once the run has crashed. The text is then dropped and Ok
// returned, so nothing printed during the unwinding reaches the target's console.
Status FaultInjectingPlatform::WriteConsole(std::string_view data) {
  if (Admit(PlatformCall::kWriteConsole) != 0) return Status::Ok();  // after a crash: nothing
  return ForwardingPlatform::WriteConsole(data);
}

// After a fault the command has not run and *completion is not set. A child that runs and ends
// badly is another case, told by *completion and not by the status.
Status FaultInjectingPlatform::RunCommand(std::string_view interpreter, std::string_view command,
                                          std::uint32_t new_file_modes, std::uint32_t* completion) {
  if (int e = Admit(PlatformCall::kRunCommand)) return Status::Error(e);
  return ForwardingPlatform::RunCommand(interpreter, command, new_file_modes, completion);
}

}  // namespace zavo::testing
