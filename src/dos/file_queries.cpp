// File presence, file length and text-file positioning.
#include "dos/file_queries.h"

namespace zavo::dos {

// Answers file questions through the Platform and moves a text channel within its file. Presence
// is settled by name; length and repositioning use the channel's open handle, whose system
// position is taken to be the end of the buffered bytes, not the next byte to be read.
bool FileIsPresent(Platform& platform, std::string_view name) {
  if (name.empty()) return false;
  FileInfo info;
  if (!platform.StatPath(name, &info).ok()) return false;
  return info.kind == FileKind::kRegular;
}

std::int64_t TextFileLength(TextChannel& channel) {
  if (channel.mode() == TextChannel::Mode::kClosed) return -1;
  Platform& platform = channel.platform();
  std::int64_t remembered = 0;
  std::int64_t length = 0;
  std::int64_t ignored = 0;
  if (!platform.Seek(channel.handle(), 0, SeekFrom::kCurrent, &remembered).ok()) return -1;
  if (!platform.Seek(channel.handle(), 0, SeekFrom::kEnd, &length).ok()) return -1;
  // The position must go back where it was, since SeekTextFile works out from it which bytes the
  // buffer holds.
  if (!platform.Seek(channel.handle(), remembered, SeekFrom::kStart, &ignored).ok()) return -1;
  return length;
}

bool SeekTextFile(TextChannel& channel, std::int64_t target) {
  if (channel.mode() != TextChannel::Mode::kInput) return false;
  Platform& platform = channel.platform();
  std::int64_t position = 0;
  if (!platform.Seek(channel.handle(), 0, SeekFrom::kCurrent, &position).ok()) return false;
  const std::int64_t buffer_end = static_cast<std::int64_t>(channel.BufferEnd());
  // The bracket is the file offset of the buffer's first byte: at position 4096 with 1024 bytes
  // buffered it is 3072, so target 3100 gives 28, while target 4096 gives 1024 and needs a real
  // seek.
  const std::int64_t relative = target - (position - buffer_end);
  if (relative >= 0 && relative < buffer_end) {
    channel.SetBufferCounters(channel.BufferEnd(), static_cast<std::size_t>(relative));
    return true;
  }
  if (!platform.Seek(channel.handle(), target, SeekFrom::kStart, &position).ok()) return false;
  channel.SetBufferCounters(0, 0);
  return true;
}

}  // namespace zavo::dos
