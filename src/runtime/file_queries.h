// File queries by name: presence.
#ifndef ZAVO_RUNTIME_FILE_QUERIES_H_
#define ZAVO_RUNTIME_FILE_QUERIES_H_

#include <string_view>

#include "dos/platform.h"

namespace zavo::dos {

// True when `name` denotes an existing ordinary file (a link to one counts); false for an
// empty name, a missing name, a directory or any other kind of file.
bool FileIsPresent(Platform& platform, std::string_view name);

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_FILE_QUERIES_H_
