// The platform calls that have a default.
#include "dos/platform.h"

namespace zavo::dos {

// Cuts the path at its last '/' or '\' without asking the system: "\LOG\A.TXT" gives "\LOG",
// "\A.TXT" keeps the root "\", and a bare or empty name gives ".".
Status Platform::DirectoryName(std::string_view path, std::string* directory) {
  const std::size_t separator = path.find_last_of("/\\");
  *directory = separator == std::string_view::npos ? std::string(".")
               : separator == 0                    ? std::string(path.substr(0, 1))
                                                   : std::string(path.substr(0, separator));
  return Status::Ok();
}

}  // namespace zavo::dos
