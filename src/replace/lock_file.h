// LockFile: a lock that only those who may create files in a directory (its writers), or the
// lock file's owner, can hold.
//
// The lock is a file the run creates in the directory it guards, exclusively and readable by
// its owner alone, and on which it holds the kernel lock (Platform::TryLock) for as long as it
// holds the lock. A reader of the directory cannot open the file, so no such user can keep a
// run waiting. A run that finds the file there opens it (never through a link) and checks it is
// a lock file a run made: a regular file with one name, of the user the run acts as. When its
// kernel lock is free, the run that made it has ended (a crash, a kill, a power loss) or is
// just removing it: the file is taken over while the name still denotes it. Letting go removes
// the file while its kernel lock is still held, so a run that opened it just before finds it
// gone once it gets the kernel lock, and tries again. A dry run creates nothing: it only tries
// the kernel lock of a lock file that is there, so that it waits as the real run would.
#ifndef ZAVO_REPLACE_LOCK_FILE_H_
#define ZAVO_REPLACE_LOCK_FILE_H_

#include <string>
#include <string_view>

#include "dos/file.h"
#include "dos/platform.h"
#include "session/run.h"

namespace zavo::logops {

// The outcome of one try at a lock file.
enum class LockTry {
  kTaken,    // the lock is the run's
  kHeld,     // another run holds it: wait, and try again
  kStale,    // the name changed in the instant of the try: try again at once
  kNone,     // no lock to take: none is there in a dry run, or the run may not create one
  kRefused,  // what carries the name is no lock file of a run; the error is said, the run ends
};

class LockFile {
 public:
  LockFile() = default;
  // The lock file `name` in `directory` (a directory part as DOS names it, "" for the current
  // one), which is opened here once for every try and the release (`shown` names it in the
  // fatal line when that fails).
  LockFile(session::Run& run, std::string_view directory, std::string_view name,
           std::string_view shown);

  // One try, as described above. A failure of the system ends the run with the fatal line.
  LockTry Try(session::Run& run);
  // Removes the lock file, when it is the run's own and its name still denotes it, and then
  // closes it, which lets go of its kernel lock; nothing when no lock is held. A file that
  // cannot be removed stays for the next run, which takes it over.
  void Release();

  bool held() const { return file_.is_open(); }
  // Why no lock file could be made (kNone in a run that is not a dry run): the system's error.
  int missing_error() const { return missing_error_; }
  const std::string& path() const { return path_; }
  // The handle of the directory the lock file is in, open from the construction to the release.
  dos::FileId directory() const { return directory_.id(); }

 private:
  // The try's second half: the kernel lock of the file open in file_, and the file's name; the
  // file stays open only when the lock is taken.
  LockTry TryKernelLock(session::Run& run);

  dos::Platform* platform_ = nullptr;
  std::string directory_name_;
  dos::File directory_;
  std::string path_;  // the directory part and the name
  dos::File file_;    // holds the kernel lock while the lock is the run's
  bool removable_ = false;
  int missing_error_ = 0;
  int denied_ = 0;  // creates refused so far in a directory the run may write
};

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_LOCK_FILE_H_
