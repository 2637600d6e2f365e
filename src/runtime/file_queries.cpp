// File presence by name.
#include "runtime/file_queries.h"

namespace zavo::dos {

bool FileIsPresent(Platform& platform, std::string_view name) {
  if (name.empty()) return false;
  FileInfo info;
  if (!platform.StatPath(name, &info).ok()) return false;
  return info.kind == FileKind::kRegular;
}

}  // namespace zavo::dos
