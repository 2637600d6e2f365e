// The one loop that reads a stretch of a file whole.
#include "dos/read_full.h"

namespace zavo::dos {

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

}  // namespace zavo::dos
