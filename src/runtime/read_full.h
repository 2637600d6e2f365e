// Reading a stretch of a file whole: a system read may hand out fewer bytes than asked for
// anywhere in the file (a pipe, a network file system, a signal), so every read of a known
// amount goes through this one loop.
#ifndef ZAVO_RUNTIME_READ_FULL_H_
#define ZAVO_RUNTIME_READ_FULL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/platform.h"

namespace zavo::dos {

// Reads into `buffer` from the file's position until `size` bytes are there or the file ends;
// *got counts the bytes read, also when a read fails.
Status ReadFull(Platform& platform, FileId file, char* buffer, std::size_t size, std::size_t* got);

// Reads up to `size` bytes at `offset` of `file` into `bytes` (fewer at the end of the file).
Status ReadAt(Platform& platform, FileId file, std::int64_t offset, std::size_t size,
              std::string* bytes);

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_READ_FULL_H_
