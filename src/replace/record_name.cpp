// The records beside the caller log, reached through the handle of its directory.
#include "replace/record_name.h"

#include <cerrno>
#include <utility>

namespace zavo::logops {
namespace {

// Whether the record's name denotes, in its directory and without following a link, the file
// the run made.
bool StillDenotes(dos::Platform& platform, const RecordName& record) {
  dos::FileInfo named;
  return platform.StatAt(record.directory, record.name, &named).ok() &&
         named.kind == dos::FileKind::kRegular && SameFile(named, record.made);
}

}  // namespace

bool TakeRecord(dos::Platform& platform, dos::FileId directory, std::string name, dos::FileId file,
                RecordName* record) {
  *record = RecordName{.directory = directory, .name = std::move(name), .made = {}};
  if (!platform.StatHandle(file, &record->made).ok() || !StillDenotes(platform, *record)) {
    record->name.clear();
    return false;
  }
  return true;
}

dos::Status MoveRecord(dos::Platform& platform, RecordName* record, std::string to) {
  if (!StillDenotes(platform, *record)) return dos::Status::Error(ENOENT);
  const dos::Status moved =
      platform.RenameAt(record->directory, record->name, to, dos::RenameMode::kNoReplace);
  if (moved.ok()) record->name = std::move(to);
  return moved;
}

void DropRecord(dos::Platform& platform, RecordName* record) {
  if (record->empty()) return;
  if (StillDenotes(platform, *record)) (void)platform.RemoveAt(record->directory, record->name);
  record->name.clear();
}

}  // namespace zavo::logops
