// The platform calls that have a default, and the DOS error numbers that the fatal "Runtime
// error" line reports for host errors.
#include "dos/platform.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace zavo::dos {

// Supplies the Platform calls that can be answered without the system, along with the checks and
// tables for names and errors. Here the directory part is cut from the text alone at the last
// separator of either kind: "a\b/c" gives "a\b", "/c" keeps its separator and gives "/", and a
// bare or empty name gives ".".
Status Platform::DirectoryName(std::string_view path, std::string* directory) {
  const std::size_t separator = path.find_last_of("/\\");
  *directory = separator == std::string_view::npos ? std::string(".")
               : separator == 0                    ? std::string(path.substr(0, 1))
                                                   : std::string(path.substr(0, separator));
  return Status::Ok();
}

// The text is copied at once because a later strerror call may overwrite its buffer.
std::string ErrorText(int host_error) { return std::strerror(host_error); }

std::size_t FirstRefusedNameCharacter(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
#ifdef _WIN32
    // Only a colon right after a leading letter passes: "C:x" is accepted, while "1:x" and "ab:c"
    // are refused at the colon.
    const bool drive_colon =
        c == ':' && i == 1 && std::isalpha(static_cast<unsigned char>(name[0]));
    // The test for c < 32 must come first, as strchr would also match a NUL against the list's own
    // terminator.
    if (c < 32 || (!drive_colon && std::strchr("<>:\"|?*", c) != nullptr)) return i;
#else
    if (c == 0) return i;
#endif
  }
  return std::string_view::npos;
}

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
#ifdef EDQUOT
    // Guarded because not every host defines this error.
    case EDQUOT:
#endif
      return direction == IoDirection::kWrite ? 101 : 5;
    case EIO:
      if (direction == IoDirection::kRead) return 100;
      if (direction == IoDirection::kWrite) return 101;
      return 5;
    default:
      return 5;
  }
}

// The host's own number wins: Status::Error(ENOENT, 3) gives 3, while Status::Error(ENOENT) falls
// back to the table and gives 2.
int DosErrorNumber(Status status, IoDirection direction) {
  return status.dos_error() != 0 ? status.dos_error()
                                 : DosErrorNumber(status.host_error(), direction);
}

Status Platform::WritersOf(std::string_view path, Writers* writers) {
  FileInfo info;
  // On failure *writers stays as the caller left it. StatPath is a virtual call, so a derived
  // platform's answer decides the result.
  if (Status s = StatPath(path, &info); !s.ok()) return s;
  *writers = WritersByMode(info);
  return Status::Ok();
}

}  // namespace zavo::dos
