// Writes at a shared log's end, held off from other programs' opens where they can be.
#include "replace/held_write.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/line_end_scan.h"
#include "runtime/read_full.h"

namespace zavo::logops {
namespace {

// How long a write waits for a moment when no other program has the log open (longer while the
// log ends inside a record: kRecordInFlightWaitMillis).
constexpr std::int64_t kBriefHoldWaitMillis = 20;

}  // namespace

bool EndsInsideRecord(dos::Platform& platform, dos::FileId file) {
  std::int64_t position = 0;
  std::int64_t end = 0;
  if (!platform.Seek(file, 0, dos::SeekFrom::kCurrent, &position).ok() ||
      !platform.Seek(file, 0, dos::SeekFrom::kEnd, &end).ok()) {
    return false;
  }
  std::string last;
  const bool read = end > 0 && ReadAt(platform, file, end - 1, 1, &last).ok() && last.size() == 1;
  (void)platform.Seek(file, position, dos::SeekFrom::kStart, &position);
  return read && !dos::IsLineEnd(last[0]);
}

bool HoldOpensOnceFree(dos::Platform& platform, dos::FileId file) {
  const std::int64_t start = platform.MonotonicMillis();
  for (;;) {
    const dos::Status s = platform.HoldOpens(file);
    if (s.ok()) return true;
    const std::int64_t waited = platform.MonotonicMillis() - start;
    const bool brief = s.host_error() == EAGAIN && waited < kBriefHoldWaitMillis;
    if (waited >= kRecordInFlightWaitMillis || (!brief && !EndsInsideRecord(platform, file))) {
      return false;
    }
    platform.Pause(kLookAgainForRecordMillis);
  }
}

dos::Status PrefixAtEnd(dos::Platform& platform, dos::FileId file, std::int64_t from,
                        std::string_view stretch, std::size_t* length) {
  *length = 0;
  dos::FileInfo info;
  if (dos::Status s = platform.StatHandle(file, &info); !s.ok()) return s;
  const std::int64_t start = std::max(from, info.size - static_cast<std::int64_t>(stretch.size()));
  if (start >= info.size) return dos::Status::Ok();
  std::string tail;
  if (dos::Status s =
          ReadAt(platform, file, start, static_cast<std::size_t>(info.size - start), &tail);
      !s.ok()) {
    return s;
  }
  // The earliest start in the tail from which the rest of the file is the stretch's beginning.
  for (std::size_t at = 0; at < tail.size(); ++at) {
    const std::size_t rest = tail.size() - at;
    if (std::memcmp(tail.data() + at, stretch.data(), rest) == 0) {
      *length = rest;
      break;
    }
  }
  return dos::Status::Ok();
}

void TakeBackPartialWrite(dos::Platform& platform, dos::FileId file, std::int64_t from,
                          std::string_view stretch, bool held) {
  bool holding = false;
  if (held) {
    holding = platform.HoldsOpens(file, &holding).ok() && holding;
  } else {
    holding = platform.HoldOpens(file).ok();
  }
  std::size_t part = 0;
  dos::FileInfo info;
  if (holding && PrefixAtEnd(platform, file, from, stretch, &part).ok() && part > 0 &&
      platform.StatHandle(file, &info).ok() &&
      platform.Truncate(file, info.size - static_cast<std::int64_t>(part)).ok()) {
    (void)platform.Sync(file);
  }
  // A failed release leaves the opens held until the handle closes, at the end of the run.
  if (holding && !held) (void)platform.ReleaseOpens(file);
}

}  // namespace zavo::logops
