// The one loop that reads a stretch of a file whole.
#include "runtime/read_full.h"

namespace zavo::dos {

// Repeats Read until the size is reached or a read brings nothing, since one call may return less
// than asked; ReadAt seeks first and then uses this loop. A short count is still success.
Status ReadFull(Platform& platform, FileId file, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    std::size_t read = 0;
    if (Status s = platform.Read(file, buffer + *got, size - *got, &read); !s.ok()) return s;
    if (read == 0) break;
    *got += read;
  }
  return Status::Ok();
}

Status ReadAt(Platform& platform, FileId file, std::int64_t offset, std::size_t size,
              std::string* bytes) {
  bytes->assign(size, '\0');
  std::int64_t position = 0;
  if (Status s = platform.Seek(file, offset, SeekFrom::kStart, &position); !s.ok()) return s;
  std::size_t have = 0;
  if (Status s = ReadFull(platform, file, bytes->data(), size, &have); !s.ok()) return s;
  // Asking for 100 bytes at offset 950 of a 1000-byte file leaves 50, without the zero filler.
  bytes->resize(have);
  return Status::Ok();
}

}  // namespace zavo::dos
