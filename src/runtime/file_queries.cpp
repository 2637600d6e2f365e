// File presence, and a whole file searched for text after an end-of-file mark.
#include "runtime/file_queries.h"

#include <cstring>
#include <memory>

#include "dos/file.h"
#include "runtime/line_end_scan.h"

namespace zavo::dos {

// Tells whether a name is a regular file, and whether a file holds text after its first Ctrl-Z.
// Presence takes one StatPath, whose failure counts as absent. The search reads chunk by chunk and
// stops at the first chunk that shows such text.
bool FileIsPresent(Platform& platform, std::string_view name) {
  if (name.empty()) return false;
  FileInfo info;
  if (!platform.StatPath(name, &info).ok()) return false;
  return info.kind == FileKind::kRegular;
}

Status FindTextAfterEndMarkInFile(Platform& platform, std::string_view path, std::int64_t* offset) {
  constexpr std::size_t kChunk = 256 * 1024;
  *offset = -1;
  File file;
  if (Status s = File::Open(platform, path, OpenMode::kRead, &file); !s.ok()) return s;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::int64_t chunk_start = 0;
  std::int64_t mark = -1;
  Status s;
  for (;;) {
    std::size_t got = 0;
    s = platform.Read(file.id(), buffer.get(), kChunk, &got);
    if (!s.ok() || got == 0) break;
    const char* data = buffer.get();
    const char* from = data;
    if (mark < 0) {
      from = static_cast<const char*>(std::memchr(data, kEndOfFileMark, got));
      if (from != nullptr) mark = chunk_start + (from - data);
    }
    // Once a mark is known, later chunks are tested from their first byte. For "ab", two Ctrl-Z
    // and "c" the offset is 2, the first mark.
    if (from != nullptr &&
        !OnlyEndOfFileMarks(std::string_view(from, static_cast<std::size_t>(data + got - from)))) {
      *offset = mark;
      break;
    }
    chunk_start += static_cast<std::int64_t>(got);
  }
  const Status closed = file.Close();
  return s.ok() ? closed : s;
}

}  // namespace zavo::dos
