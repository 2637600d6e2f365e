// The DOS error numbers that the fatal "Runtime error" line reports for host errors.
#include <cerrno>

#include "dos/platform.h"

namespace zavo::dos {

int DosErrorNumber(int host_error, IoDirection direction) {
  switch (host_error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EXDEV:
      return 17;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return direction == IoDirection::kWrite ? 101 : 5;
    case EIO:
      if (direction == IoDirection::kRead) return 100;
      if (direction == IoDirection::kWrite) return 101;
      return 5;
    default:
      return 5;
  }
}

}  // namespace zavo::dos
