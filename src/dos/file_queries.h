// File queries and positioning that the text channels do not offer by themselves.
#ifndef ZAVO_DOS_FILE_QUERIES_H_
#define ZAVO_DOS_FILE_QUERIES_H_

#include <cstdint>
#include <string_view>

#include "dos/platform.h"
#include "dos/text_channel.h"

namespace zavo::dos {

// True when `name` denotes an existing ordinary file (a link to one counts); false for an
// empty name, a missing name, a directory or any other kind of file.
bool FileIsPresent(Platform& platform, std::string_view name);

// The length of the channel's file in bytes, without disturbing the channel; -1 on failure
// (also for a closed channel). Bytes that a channel open for writing still holds are not counted.
std::int64_t TextFileLength(TextChannel& channel);

// Makes the next read of a channel open for reading start at byte `target`. A target inside the
// buffered bytes only moves the buffer position: no system call, the buffer is kept. Any other
// target moves the file position and empties the buffer. False, with the channel unchanged,
// for a channel not open for reading or when the system refuses.
[[nodiscard]] bool SeekTextFile(TextChannel& channel, std::int64_t target);

// Looks through the whole file `path` for the first Ctrl-Z, where every reading pass stops, and
// tells whether anything but further Ctrl-Z bytes follows it: *offset receives that Ctrl-Z's
// offset, or -1 when the file holds no text after an end-of-file mark. For an operation that
// must refuse such a file before it changes anything.
Status FindTextAfterEndMarkInFile(Platform& platform, std::string_view path, std::int64_t* offset);

}  // namespace zavo::dos

#endif  // ZAVO_DOS_FILE_QUERIES_H_
