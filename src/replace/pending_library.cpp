// The record of a library log placed before its caller log was replaced, and what a later run
// does with it.
#include "replace/pending_library.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "dos/file.h"
#include "log/notes.h"
#include "runtime/read_full.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

constexpr std::string_view kStem = "ZAVOLIB.";
constexpr std::string_view kArchiveStem = "ZAVOARC.";
constexpr std::size_t kLongestRecord = 8192;
constexpr std::size_t kCompareBufferSize = 256 * 1024;

// The record's name beside `log_file`.
std::string RecordFor(std::string_view log_file, std::string_view stem = kStem) {
  const std::string_view directory = text::DirectoryPart(log_file);
  return std::string(directory) + std::string(stem) +
         std::string(log_file.substr(directory.size()));
}

// What a record holds: the library log's identity and full name, and the identity of its
// directory (known false in a record of an earlier version, which did not hold it).
struct PendingLibrary {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;
  bool directory_known = false;
  std::uint64_t directory_device = 0;
  std::uint64_t directory_inode = 0;
};

// The record's text: "<device> <inode> <directory's device> <directory's inode>", a line end,
// the library log's full name, a line end.
std::string TextOf(const PendingLibrary& library) {
  return std::to_string(library.device) + " " + std::to_string(library.inode) + " " +
         std::to_string(library.directory_device) + " " + std::to_string(library.directory_inode) +
         "\n" + library.name + "\n";
}

// Reads the number at `from` into *number, followed by `after`; the position past that, or null.
const char* NumberThen(const char* from, const char* end, std::uint64_t* number, char after) {
  auto [past, error] = std::from_chars(from, end, *number);
  return error != std::errc() || past == end || *past != after ? nullptr : past + 1;
}

// Reads the record's text; one of an earlier version, without the directory's identity, reads
// with directory_known false.
bool Parse(std::string_view text, PendingLibrary* library) {
  const char* end = text.data() + text.size();
  const char* after_device = NumberThen(text.data(), end, &library->device, ' ');
  if (after_device == nullptr) return false;
  const char* after_inode = NumberThen(after_device, end, &library->inode, '\n');
  if (after_inode == nullptr) {
    after_inode = NumberThen(after_device, end, &library->inode, ' ');
    if (after_inode != nullptr) {
      after_inode = NumberThen(after_inode, end, &library->directory_device, ' ');
    }
    if (after_inode != nullptr) {
      after_inode = NumberThen(after_inode, end, &library->directory_inode, '\n');
    }
    if (after_inode == nullptr) return false;
    library->directory_known = true;
  }
  --after_inode;  // at its line end, as the name's check below takes it
  const std::string_view name(after_inode + 1, static_cast<std::size_t>(end - after_inode - 1));
  if (name.size() < 2 || !name.ends_with('\n') || name.find('\n') != name.size() - 1) {
    return false;
  }
  library->name = name.substr(0, name.size() - 1);
  return true;
}

// Reads the whole of the small file open on `file` into *text.
bool ReadSmallFile(dos::Platform& platform, dos::FileId file, std::string* text) {
  const bool read = ReadAt(platform, file, 0, kLongestRecord + 1, text).ok();
  return read && text->size() <= kLongestRecord;
}

// Whether the log open on `log` begins with exactly the bytes of the library log `library`, the
// file `seen` of `size` bytes: opened without following a link and checked through its handle.
bool BeginsWith(dos::Platform& platform, dos::FileId log, std::string_view library,
                const dos::FileInfo& seen, std::int64_t size) {
  dos::File b;
  dos::FileInfo opened;
  bool same = dos::File::Open(platform, library, dos::OpenMode::kReadNoFollow, &b).ok() &&
              platform.StatHandle(b.id(), &opened).ok() && SameFile(opened, seen);
  std::string in_log;
  std::string in_library;
  for (std::int64_t offset = 0; same && offset < size;) {
    same = ReadAt(platform, b.id(), offset, kCompareBufferSize, &in_library).ok() &&
           ReadAt(platform, log, offset, in_library.size(), &in_log).ok() && !in_library.empty() &&
           in_log == in_library;
    offset += static_cast<std::int64_t>(in_library.size());
    same = same && offset <= size;
  }
  return same;
}

// Whether the library log that `pending` names is the file the record (made at `recorded`, as
// the log's owner `owner`) names: the file itself, or a copy written after the record (a library
// log on another file system is a copy); and whether the log open on `log`, of `log_size`
// bytes, still begins with all of it. *library is the file found under the name.
bool StillInLog(dos::Platform& platform, const PendingLibrary& pending,
                const dos::FileInfo& recorded, dos::FileId log, std::int64_t log_size,
                dos::FileInfo* library) {
  // The name itself, never a symbolic link put in its place.
  if (!platform.StatLink(pending.name, library).ok() || library->kind != dos::FileKind::kRegular ||
      library->owner != recorded.owner) {
    return false;
  }
  const bool same = library->device == pending.device && library->inode == pending.inode;
  if (!same && library->modified_ns < recorded.modified_ns) return false;
  return library->size <= log_size &&
         BeginsWith(platform, log, pending.name, *library, library->size);
}

// Removes the library log that `pending` names, the file `seen` under that name: only from the
// directory the record shows, opened once and its identity compared with the record's, and only
// the file `seen` as found there, never through a name looked up again.
bool RemoveLibrary(dos::Platform& platform, const PendingLibrary& pending,
                   const dos::FileInfo& seen) {
  dos::File directory;
  if (!dos::File::OpenDirectory(platform, text::DirectoryPart(pending.name), &directory).ok()) {
    return false;
  }
  dos::FileInfo opened;
  dos::FileInfo entry;
  return platform.StatHandle(directory.id(), &opened).ok() &&
         opened.device == pending.directory_device && opened.inode == pending.directory_inode &&
         platform.StatAt(directory.id(), pending.name, &entry).ok() &&
         entry.kind == dos::FileKind::kRegular && SameFile(entry, seen) &&
         platform.RemoveAt(directory.id(), pending.name).ok();
}

}  // namespace

void NotePendingLibrary(dos::Platform& platform, dos::FileId directory, std::string_view log_file,
                        std::string_view library, const dos::FileInfo& moved, RecordName* record) {
  *record = RecordName{};
  std::string resolved;
  std::string place_name;
  dos::FileInfo place;
  if (!platform.ResolveLinks(log_file, &resolved).ok() ||
      !platform.DirectoryName(library, &place_name).ok() ||
      !platform.StatPath(place_name, &place).ok()) {
    return;
  }
  if (!place_name.ends_with('/') && !place_name.ends_with('\\')) place_name.push_back('/');
  const PendingLibrary pending{
      moved.device, moved.inode,  place_name + std::string(text::FileNamePart(library)),
      true,         place.device, place.inode};
  const std::string text = TextOf(pending);
  const std::string name = RecordFor(resolved);
  dos::File file;
  if (!dos::File::OpenAt(platform, directory, name, dos::OpenMode::kCreateNew, &file).ok() ||
      !TakeRecord(platform, directory, name, file.id(), record)) {
    return;
  }
  dos::Status s = platform.Write(file.id(), text.data(), text.size());
  if (s.ok()) s = platform.Sync(file.id());
  const dos::Status closed = file.Close();
  if (s.ok()) s = closed;
  if (s.ok()) s = platform.SyncDirectoryOf(name);
  if (!s.ok()) DropRecord(platform, record);
}

void DropPendingLibrary(dos::Platform& platform, RecordName* record) {
  DropRecord(platform, record);
}

void NoteLibraryToArchive(dos::Platform& platform, RecordName* record) {
  if (record->empty()) return;
  const std::string_view directory = text::DirectoryPart(record->name);
  std::string moved = std::string(directory) + std::string(kArchiveStem) +
                      record->name.substr(directory.size() + kStem.size());
  if (!MoveRecord(platform, record, std::move(moved)).ok()) DropPendingLibrary(platform, record);
}

namespace {

enum class Found { kNone, kUnreadable, kRead };

// A record that a run left beside the log: its name, what it holds, and the facts it is judged
// by (the record's file as seen through the handle it was read from, and the log's).
struct EarlierRecord {
  RecordName name;
  Found found = Found::kNone;
  dos::FileInfo recorded;
  dos::FileInfo log;
  PendingLibrary pending;
};

// Reads the record that a run left beside the log `log_file` under the name `stem` gives: kNone
// for none, or a file that is not what a run leaves (kept as it is); kUnreadable for one that
// does not read whole (its run ended while writing it).
EarlierRecord ReadRecord(dos::Platform& platform, const Workspace& workspace,
                         std::string_view log_file, std::string_view stem) {
  EarlierRecord record;
  const std::string name = RecordFor(log_file, stem);
  const std::optional<dos::FileId> log = workspace.log_handle();
  dos::File file;
  std::string text;
  // Only what a run left: a regular file of the log's owner under that name itself, never
  // through a link, and with no other name (a hard link that another user made to some other
  // file leaves that file its own name too), all as seen through the handle then read.
  if (!log ||
      !dos::File::OpenAt(platform, workspace.log_directory(), name, dos::OpenMode::kReadNoFollow,
                         &file)
           .ok() ||
      !platform.StatHandle(*log, &record.log).ok() ||
      !platform.StatHandle(file.id(), &record.recorded).ok() ||
      record.recorded.kind != dos::FileKind::kRegular ||
      record.recorded.owner != record.log.owner || record.recorded.link_count != 1 ||
      !ReadSmallFile(platform, file.id(), &text)) {
    return record;
  }
  record.name = {.directory = workspace.log_directory(), .name = name, .made = record.recorded};
  record.found = Parse(text, &record.pending) ? Found::kRead : Found::kUnreadable;
  return record;
}

// A library log that an earlier run made after it replaced the log, and did not archive.
void NameUnarchivedLibrary(session::Run& run, const Workspace& workspace,
                           std::string_view log_file) {
  dos::Platform& platform = run.platform();
  EarlierRecord record = ReadRecord(platform, workspace, log_file, kArchiveStem);
  if (record.found == Found::kNone) return;
  const PendingLibrary& pending = record.pending;
  dos::FileInfo library;
  if (record.found == Found::kRead && platform.StatLink(pending.name, &library).ok() &&
      library.kind == dos::FileKind::kRegular) {
    PrintNote(run,
              "library log \"" + pending.name +
                  "\" is not archived: an earlier run that ended early made it, and its archive "
                  "command did not finish; it is left as it is.");
  }
  DropPendingLibrary(platform, &record.name);
}

}  // namespace

void FinishEarlierMove(session::Run& run, const Workspace& workspace, std::string_view file,
                       std::string_view shown) {
  dos::Platform& platform = run.platform();
  std::string log_file;
  if (!platform.ResolveLinks(file, &log_file).ok()) return;
  NameUnarchivedLibrary(run, workspace, log_file);
  EarlierRecord record = ReadRecord(platform, workspace, log_file, kStem);
  if (record.found == Found::kNone) return;
  const PendingLibrary& pending = record.pending;
  // A record that does not read whole was being written when its run ended, before its library
  // log took its name: it names nothing.
  dos::FileInfo library;
  if (record.found == Found::kRead && !pending.directory_known) {
    // A record that does not show the library log's directory proves no run's placement there.
    PrintNote(run, "library log \"" + pending.name +
                       "\" is left as it is: the record of an earlier run does not show its "
                       "directory.");
  } else if (record.found == Found::kRead &&
             StillInLog(platform, pending, record.recorded, *workspace.log_handle(),
                        record.log.size, &library)) {
    if (!RemoveLibrary(platform, pending, library)) return;  // kept, with its record
    PrintNote(run,
              "library log \"" + pending.name +
                  "\" was removed: an earlier run that ended early made it, but caller log \"" +
                  std::string(shown) + "\" still holds its calls.");
  }
  DropPendingLibrary(platform, &record.name);
}

}  // namespace zavo::logops
