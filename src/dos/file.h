// File: an open file or directory of a Platform, owned: it closes itself when it goes.
//
// The Platform seam deals in bare FileIds; a File is the one owner of such a handle and of the
// platform it came from, so that no handle is closed twice or left open on any path, a fatal
// end's unwinding included. It moves and never copies. The destructor's close ignores a failure
// (nothing could be done with it there); where a failed close matters, as after writes, Close()
// reports it. A lock is held on a File: it goes with the File (see Platform::TryLock).
//
// The close may throw where the Platform's Close throws: no host platform does, but the tests'
// simulated crash ends a run by throwing from whichever call it strikes, a close included, and
// a File's close must end that run as any other call would. So neither the destructor nor the
// move assignment, which close, is noexcept.
#ifndef ZAVO_DOS_FILE_H_
#define ZAVO_DOS_FILE_H_

#include <string_view>

#include "dos/platform.h"

namespace zavo::dos {

class File {
 public:
  File() = default;  // no file
  // Takes over `id`, a handle that `platform` opened.
  File(Platform& platform, FileId id) : platform_(&platform), id_(id) {}
  ~File() noexcept(false) { Reset(); }
  File(File&& other) noexcept : platform_(other.platform_), id_(other.id_) {
    other.platform_ = nullptr;
  }
  File& operator=(File&& other);
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` (see Platform::Open) into *file, which on success owns the new handle; a file
  // it held before is closed after the open. On failure *file is unchanged.
  static Status Open(Platform& platform, std::string_view path, OpenMode mode, File* file);
  // Opens `path` relative to the directory open on `directory` (see Platform::OpenAt), as Open.
  static Status OpenAt(Platform& platform, FileId directory, std::string_view path, OpenMode mode,
                       File* file);
  // Opens the directory `path` for a lock (see Platform::OpenDirectory), as Open does.
  static Status OpenDirectory(Platform& platform, std::string_view path, File* file);

  bool is_open() const { return platform_ != nullptr; }
  // The handle, for the Platform's calls. A closed File gives one that no open file has, so
  // that a call on it fails (EBADF) instead of reaching another file.
  FileId id() const { return platform_ != nullptr ? id_ : kNoFile; }
  // Closes the file and reports the close's failure; the File holds no file afterwards even then.
  // EBADF when it held none.
  Status Close();
  // Gives up the handle without closing it: the caller closes it.
  FileId release() {
    platform_ = nullptr;
    return id_;
  }

 private:
  // Closes the file held, if any, ignoring a failure.
  void Reset();

  static constexpr FileId kNoFile = -1;
  Platform* platform_ = nullptr;
  FileId id_ = 0;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_FILE_H_
