// File queries by name: presence, and text after an end-of-file mark.
#ifndef ZAVO_RUNTIME_FILE_QUERIES_H_
#define ZAVO_RUNTIME_FILE_QUERIES_H_

#include <cstdint>
#include <string_view>

#include "dos/platform.h"

namespace zavo::dos {

// True when `name` denotes an existing ordinary file (a link to one counts); false for an
// empty name, a missing name, a directory or any other kind of file.
bool FileIsPresent(Platform& platform, std::string_view name);

// Looks through the whole file `path` for the first Ctrl-Z, where every reading pass stops, and
// tells whether anything but further Ctrl-Z bytes follows it: *offset receives that Ctrl-Z's
// offset, or -1 when the file holds no text after an end-of-file mark. For an operation that
// must refuse such a file before it changes anything.
Status FindTextAfterEndMarkInFile(Platform& platform, std::string_view path, std::int64_t* offset);

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_FILE_QUERIES_H_
