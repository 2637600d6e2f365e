// Fault injection at the platform seam: counts every I/O call a run makes and fails, or crashes
// at, the k-th one.
//
// Every Platform call that reaches the file system, the console or a child program is an I/O
// call, and so is the change of the user the process acts as; the clock, the terminal question,
// the environment, the process's user and the memory block are not. A failing call returns an
// error that the call can really have on a POSIX system (EIO for a read, ENOSPC or EIO for a
// write, EACCES or EMFILE for an open, ...). Console writes are counted but never failed, so
// that the fatal line can be seen.
//
// A crash throws SimulatedCrash out of the platform at the k-th call (the call does not
// happen); RunProgram catches only session::FatalEnd, so the exception ends the run the way a
// killed process ends. After the crash every call fails without touching anything, so that the
// destructors that run while the exception travels change nothing either. A crash point reached
// while another exception already travels (a fatal end that closes files as it unwinds) throws
// nothing, which C++ could not take: the process counts as ended there all the same (crashed()),
// and the exception under way ends the run with nothing changed after the crash point.
#ifndef ZAVO_TESTS_SUPPORT_FAULT_INJECTION_H_
#define ZAVO_TESTS_SUPPORT_FAULT_INJECTION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/forwarding_platform.h"

namespace zavo::testing {

enum class PlatformCall {
  kOpen,
  kRead,
  kWrite,
  kSeek,
  kTruncate,
  kSync,
  kClose,
  kStatHandle,
  kApplyAccess,
  kOpenDirectory,
  kTryLock,
  kFindWriters,
  kHoldOpens,
  kReleaseOpens,
  kHoldsOpens,
  kStatPath,
  kRemove,
  kStatAt,
  kRemoveAt,
  kOpenAt,
  kRenameAt,
  kLinkAt,
  kRename,
  kLink,
  kListNames,
  kSyncDirectory,
  kResolveLinks,
  kStatLink,
  kReadLink,
  kFindUser,
  kWritersOf,
  kActAs,
  kFreeSpace,
  kDirectoryName,
  kNameWriter,
  kWriteConsole,
  kRunCommand,
};

std::string_view PlatformCallName(PlatformCall call);

enum class FaultMode {
  kNone,       // count only
  kOnlyCallK,  // the k-th call fails, the others go through
  kFromCallK,  // the k-th call and every later one fail
  kCrashAtK,   // the process ends (SimulatedCrash) instead of making the k-th call
};

std::string_view FaultModeName(FaultMode mode);

// Thrown at a crash point.
struct SimulatedCrash {
  std::int64_t call_number;
};

// What one faulty call was, for the report of a failing case.
struct InjectedFault {
  std::int64_t call_number = 0;
  PlatformCall call = PlatformCall::kOpen;
  int host_error = 0;
};

class FaultInjectingPlatform : public dos::ForwardingPlatform {
 public:
  // `k` counts from 1; with kNone it is not used.
  FaultInjectingPlatform(dos::Platform& target, FaultMode mode, std::int64_t k);

  // I/O calls made (or refused) so far.
  std::int64_t calls() const { return calls_; }
  // The first fault injected, when there was one.
  bool injected() const { return first_fault_.call_number != 0; }
  const InjectedFault& first_fault() const { return first_fault_; }
  // Whether the crash point was reached (kCrashAtK).
  bool crashed() const { return crashed_; }
  // The kind of each call, in order (for reporting where a case failed).
  const std::vector<PlatformCall>& trace() const { return trace_; }
  // From now on a faulty write (failing or crashing) first writes up to `bytes` bytes of its
  // data, as a write that stops part way does (a full disk, a kill during the write).
  void WritePartFirst(std::size_t bytes) { part_first_ = bytes; }

  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override;
  dos::Status Read(dos::FileId file, char* buffer, std::size_t size, std::size_t* got) override;
  dos::Status Write(dos::FileId file, const char* data, std::size_t size) override;
  dos::Status WriteBoth(dos::FileId file, std::string_view first, std::string_view second) override;
  dos::Status Seek(dos::FileId file, std::int64_t offset, dos::SeekFrom from,
                   std::int64_t* position) override;
  dos::Status Truncate(dos::FileId file, std::int64_t size) override;
  dos::Status Sync(dos::FileId file) override;
  dos::Status Close(dos::FileId file) override;
  dos::Status StatHandle(dos::FileId file, dos::FileInfo* info) override;
  dos::Status ApplyAccess(dos::FileId file, const dos::FileInfo& model,
                          dos::AccessKept* kept) override;
  dos::Status OpenDirectory(std::string_view path, dos::FileId* file) override;
  dos::Status TryLock(dos::FileId file, bool* taken) override;
  dos::Status FindWriters(dos::FileId file, bool* found) override;
  dos::Status HoldOpens(dos::FileId file) override;
  dos::Status ReleaseOpens(dos::FileId file) override;
  dos::Status HoldsOpens(dos::FileId file, bool* holding) override;
  dos::Status StatPath(std::string_view path, dos::FileInfo* info) override;
  dos::Status Remove(std::string_view path) override;
  dos::Status StatAt(dos::FileId directory, std::string_view path, dos::FileInfo* info) override;
  dos::Status RemoveAt(dos::FileId directory, std::string_view path) override;
  dos::Status OpenAt(dos::FileId directory, std::string_view path, dos::OpenMode mode,
                     dos::FileId* file) override;
  dos::Status RenameAt(dos::FileId directory, std::string_view from, std::string_view to,
                       dos::RenameMode mode) override;
  dos::Status LinkAt(dos::FileId directory, std::string_view from, std::string_view to) override;
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override;
  dos::Status Link(std::string_view from, std::string_view to) override;
  dos::Status ListNames(std::string_view directory, std::vector<std::string>* names) override;
  dos::Status SyncDirectoryOf(std::string_view path) override;
  dos::Status ResolveLinks(std::string_view path, std::string* target) override;
  dos::Status StatLink(std::string_view path, dos::FileInfo* info) override;
  dos::Status ReadLink(std::string_view path, std::string* target) override;
  dos::Status FindUser(std::uint32_t user, dos::UserEntry* entry) override;
  dos::Status WritersOf(std::string_view path, dos::Writers* writers) override;
  dos::Status ActAs(std::uint32_t user, std::uint32_t group) override;
  dos::Status FreeSpace(std::string_view directory, std::int64_t* bytes) override;
  dos::Status DirectoryName(std::string_view path, std::string* directory) override;
  dos::Status NameWriter(dos::FileId file, std::string* writer) override;
  dos::Status WriteConsole(std::string_view data) override;
  dos::Status RunCommand(std::string_view interpreter, std::string_view command,
                         std::uint32_t new_file_modes, std::uint32_t* completion) override;

 private:
  // Counts the call; returns the error to report instead of making it, or 0 to go ahead.
  // Throws SimulatedCrash at the crash point.
  int Admit(PlatformCall call);
  // Admit for a write of `data` to `file`, which writes its first part when it is faulty.
  int AdmitWrite(dos::FileId file, std::string_view data);

  std::size_t part_first_ = 0;

  const FaultMode mode_;
  const std::int64_t k_;
  std::int64_t calls_ = 0;
  bool crashed_ = false;
  InjectedFault first_fault_;
  std::vector<PlatformCall> trace_;
};

// The error a failing call of this kind reports; `k` picks among the likely ones.
int InjectedError(PlatformCall call, std::int64_t k);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_FAULT_INJECTION_H_
