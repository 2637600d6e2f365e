// The owned handle: opening into it, moving it and closing it.
#include "dos/file.h"

#include <cerrno>

namespace zavo::dos {

File& File::operator=(File&& other) {
  if (this != &other) {
    Reset();
    platform_ = other.platform_;
    id_ = other.id_;
    other.platform_ = nullptr;
  }
  return *this;
}

Status File::Open(Platform& platform, std::string_view path, OpenMode mode, File* file) {
  FileId id = 0;
  if (const Status s = platform.Open(path, mode, &id); !s.ok()) return s;
  *file = File(platform, id);
  return Status::Ok();
}

Status File::OpenAt(Platform& platform, FileId directory, std::string_view path, OpenMode mode,
                    File* file) {
  FileId id = 0;
  if (const Status s = platform.OpenAt(directory, path, mode, &id); !s.ok()) return s;
  *file = File(platform, id);
  return Status::Ok();
}

Status File::OpenDirectory(Platform& platform, std::string_view path, File* file) {
  FileId id = 0;
  if (const Status s = platform.OpenDirectory(path, &id); !s.ok()) return s;
  *file = File(platform, id);
  return Status::Ok();
}

Status File::Close() {
  if (platform_ == nullptr) return Status::Error(EBADF);
  // A close that throws (a simulated crash) leaves the File open, so that the close is made
  // again as the run unwinds: the handle goes as it would with the process.
  const Status closed = platform_->Close(id_);
  platform_ = nullptr;
  return closed;
}

void File::Reset() {
  if (platform_ == nullptr) return;
  // A close that fails in a destructor leaves nothing to do: the handle is gone either way.
  (void)Close();
}

}  // namespace zavo::dos
