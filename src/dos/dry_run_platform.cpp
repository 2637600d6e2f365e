// The dry run's platform: reads reach the system, changes stay in memory.
#include "dos/dry_run_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/program_search.h"

namespace zavo::dos {

// Gives the form of a name under which the maps and sets of this class hold it: "C:\BBS\LOG" and
// "C:/BBS/LOG" share one entry, and on Windows so does "c:/bbs/log". The change is textual, so
// "./log" and "log" remain two keys; only KeyFor looks through links.
std::string DryRunPlatform::Key(std::string_view path) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
#ifdef _WIN32
  // Windows finds every name without regard to ASCII case.
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#endif
  return key;
}

namespace {

// The directory that holds `path`: its part up to the last separator, or "." for a bare name.
std::string DirectoryOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string_view::npos) return ".";
  // For "/log" the part before the separator is empty, which names no directory, so the root is
  // given instead.
  return separator == 0 ? std::string("/") : std::string(path.substr(0, separator));
}

}  // namespace

// Asks the system whether an entry could be made or removed beside `path`, so that an imagined
// change fails where a real one would: with StatPath's error, with ENOTDIR when the parent is no
// directory, or with CheckAccess's refusal.
Status DryRunPlatform::DirectoryTakesChanges(std::string_view path) {
  const std::string directory = DirectoryOf(path);
  FileInfo info;
  if (Status s = target().StatPath(directory, &info); !s.ok()) return s;
  if (info.kind != FileKind::kDirectory) return Status::Error(ENOTDIR);
  return target().CheckAccess(directory, AccessKind::kWrite);
}

// The key by which path-based operations find what the run did to a file. A name the run imagined
// or removed is taken as given. Otherwise a link is followed, but its target counts only when it
// is in `replaced_`: if "cur.log" links to a replaced "/bbs/caller.log", the key is
// "/bbs/caller.log" and the new content is seen. When the links cannot be resolved, the plain key
// stands.
std::string DryRunPlatform::KeyFor(std::string_view path) {
  std::string key = Key(path);
  if (replaced_.empty() || PresenceOf(key) != Presence::kReal) return key;
  std::string host_name;
  if (!target().ResolveLinks(path, &host_name).ok()) return key;
  std::string resolved = Key(host_name);
  return replaced_.count(resolved) != 0 ? resolved : key;
}

// A key is held by `files_` or by `removed_`, not by both: whoever adds it to one takes it out of
// the other. Keep that when adding operations, since `files_` is asked first and would hide a
// removal.
DryRunPlatform::Presence DryRunPlatform::PresenceOf(const std::string& key) const {
  if (files_.count(key) != 0) return Presence::kImagined;
  if (removed_.count(key) != 0) return Presence::kRemoved;
  return Presence::kReal;
}

// The run's own view of a path. For an imagined file, permissions, owner and group are those that
// ApplyAccess stored, and the fields set below override the rest of that record.
Status DryRunPlatform::Look(std::string_view path, FileInfo* info) {
  const std::string key = KeyFor(path);
  switch (PresenceOf(key)) {
    case Presence::kImagined: {
      const ImaginedFile& file = files_.at(key);
      *info = file.access;
      info->kind = FileKind::kRegular;
      info->size = file.size;
      // The serial stands in for an inode number, so two imagined files can be told apart. A
      // rename that moves the content keeps it; one that goes through Imagine gives a new one.
      info->inode = file.serial;
      info->owner_writable = true;
      info->link_count = 1;
      return Status::Ok();
    }
    case Presence::kRemoved:
      return Status::Error(ENOENT);
    case Presence::kReal:
      break;
  }
  // The system gets the path as given, not the key, whose changed separators and case serve
  // lookups alone.
  return target().StatPath(path, info);
}

// Starts a fresh entry, dropping the content and access of an earlier one under the key. `size`
// may be above 0 with no bytes behind it: the file then reports that size but reads as empty.
// Whether writes are stored is settled here and does not change for this entry later.
void DryRunPlatform::Imagine(const std::string& key, std::int64_t size) {
  ImaginedFile& file = files_[key] = ImaginedFile{};
  file.size = size;
  file.serial = next_serial_++;
  file.keeps_content = keep_content_;
  removed_.erase(key);
}

// Null means the handle belongs to the system; the handle operations use this to choose between
// memory and the target.
DryRunPlatform::ImaginedHandle* DryRunPlatform::Imagined(FileId file) {
  const auto found = handles_.find(file);
  return found == handles_.end() ? nullptr : &found->second;
}

Status DryRunPlatform::Open(std::string_view path, OpenMode mode, FileId* file) {
  const std::string key = KeyFor(path);
  const Presence presence = PresenceOf(key);
  if (mode == OpenMode::kCreateNew) {
    FileInfo info;
    // A removed name skips the question to the system, where the file still exists, so the run can
    // create it again.
    if (presence == Presence::kImagined ||
        (presence == Presence::kReal && target().StatPath(path, &info).ok())) {
      return Status::Error(EEXIST);
    }
    // This check comes before Imagine, so a refused creation leaves no entry behind.
    if (Status s = DirectoryTakesChanges(path); !s.ok()) return s;
    Imagine(key, 0);
  }
  // `presence` was read before Imagine ran, so it still says kRemoved for a file just created
  // again; the test of the mode lets that case through.
  if (presence == Presence::kRemoved && mode != OpenMode::kCreateNew) {
    return Status::Error(ENOENT);
  }
  if (mode == OpenMode::kCreateNew || presence == Presence::kImagined) {
    *file = next_handle_++;
    handles_[*file] = ImaginedHandle{key, 0, mode == OpenMode::kAppend};
    return Status::Ok();
  }
  // An existing file: opened for real, so that its access rights are checked as they would be;
  // what is written to it is dropped.
  if (Status s = target().Open(path, mode, file); !s.ok()) return s;
  if (mode == OpenMode::kReadWrite || mode == OpenMode::kAppend) writes_dropped_.insert(*file);
  return Status::Ok();
}

Status DryRunPlatform::OpenAt(FileId directory, std::string_view path, OpenMode mode,
                              FileId* file) {
  // A file to be made, or one the run made or removed, is imagined as Open imagines it.
  if (mode == OpenMode::kCreateNew || PresenceOf(KeyFor(path)) != Presence::kReal) {
    return Open(path, mode, file);
  }
  if (Status s = target().OpenAt(directory, path, mode, file); !s.ok()) return s;
  if (mode == OpenMode::kReadWrite || mode == OpenMode::kAppend) writes_dropped_.insert(*file);
  return Status::Ok();
}

Status DryRunPlatform::Read(FileId file, char* buffer, std::size_t size, std::size_t* got) {
  // An imagined file without content reads as empty: the operations never read back what they
  // write, except the log that the automatic repair wrote (see KeepContentOfNewFiles).
  if (ImaginedHandle* handle = Imagined(file)) {
    const std::string& content = files_[handle->key].content;
    // Measured against the stored bytes, not the reported size. With 10 bytes stored and the
    // position at 8, a read of 4 gets 2; at or past the end it gets 0 and still succeeds.
    const std::int64_t available = static_cast<std::int64_t>(content.size()) - handle->position;
    *got = available <= 0 ? 0 : std::min(size, static_cast<std::size_t>(available));
    if (*got > 0) std::memcpy(buffer, content.data() + handle->position, *got);
    handle->position += static_cast<std::int64_t>(*got);
    return Status::Ok();
  }
  return target().Read(file, buffer, size, got);
}

Status DryRunPlatform::Write(FileId file, const char* data, std::size_t size) {
  if (ImaginedHandle* handle = Imagined(file)) {
    ImaginedFile& imagined = files_[handle->key];
    // An appending handle goes to the current end before each write, so it lands after what other
    // handles have added meanwhile.
    if (handle->append) handle->position = imagined.size;
    if (imagined.keeps_content) {
      const std::size_t at = static_cast<std::size_t>(handle->position);
      // Growing the string fills a gap with zero bytes: 5 bytes written at 15 into a 10-byte file
      // make it 20 long, with zeros at 10 to 14.
      if (imagined.content.size() < at + size) imagined.content.resize(at + size);
      std::memcpy(imagined.content.data() + at, data, size);
    }
    handle->position += static_cast<std::int64_t>(size);
    // Overwriting inside the file must not shrink it: 10 bytes at 20 in a file of 100 move the
    // position to 30 and leave the size at 100.
    imagined.size = std::max(imagined.size, handle->position);
    return Status::Ok();
  }
  if (writes_dropped_.count(file) != 0) return Status::Ok();
  return target().Write(file, data, size);
}

Status DryRunPlatform::Seek(FileId file, std::int64_t offset, SeekFrom from,
                            std::int64_t* position) {
  ImaginedHandle* handle = Imagined(file);
  if (handle == nullptr) return target().Seek(file, offset, from, position);
  // The end is the recorded size, so seeking works the same in a file whose bytes were not kept. A
  // position past the end is allowed; one before the start fails and leaves the handle where it
  // was.
  const std::int64_t base = from == SeekFrom::kStart     ? 0
                            : from == SeekFrom::kCurrent ? handle->position
                                                         : files_[handle->key].size;
  if (base + offset < 0) return Status::Error(EINVAL);
  handle->position = base + offset;
  *position = handle->position;
  return Status::Ok();
}

// Handle positions stay as they are, even when they now lie past the end. Growing a file that
// keeps its content adds zero bytes.
Status DryRunPlatform::Truncate(FileId file, std::int64_t size) {
  if (ImaginedHandle* handle = Imagined(file)) {
    ImaginedFile& imagined = files_[handle->key];
    imagined.size = size;
    if (imagined.keeps_content) imagined.content.resize(static_cast<std::size_t>(size));
    return Status::Ok();
  }
  if (writes_dropped_.count(file) != 0) return Status::Ok();
  return target().Truncate(file, size);
}

Status DryRunPlatform::Sync(FileId file) {
  if (Imagined(file) != nullptr || writes_dropped_.count(file) != 0) return Status::Ok();
  return target().Sync(file);
}

void DryRunPlatform::StartWriteBack(FileId file, std::int64_t offset, std::int64_t length) {
  if (Imagined(file) != nullptr || writes_dropped_.count(file) != 0) return;
  target().StartWriteBack(file, offset, length);
}

Status DryRunPlatform::Close(FileId file) {
  // Closing an imagined handle drops just the handle; the file stays in `files_` for later opens.
  if (handles_.erase(file) != 0) return Status::Ok();
  // The number must be forgotten here: if the system gave it to a later handle, that handle's
  // writes would be dropped too.
  writes_dropped_.erase(file);
  return target().Close(file);
}

Status DryRunPlatform::StatHandle(FileId file, FileInfo* info) {
  if (ImaginedHandle* handle = Imagined(file)) return Look(handle->key, info);
  return target().StatHandle(file, info);
}

// A real file's access is left alone and success reported. For an imagined one these three fields
// are what Look reports later.
Status DryRunPlatform::ApplyAccess(FileId file, const FileInfo& model, AccessKept* kept) {
  if (ImaginedHandle* handle = Imagined(file)) {
    FileInfo& access = files_[handle->key].access;
    access.permissions = model.permissions;
    access.owner = model.owner;
    access.group = model.group;
  }
  *kept = AccessKept{};
  return Status::Ok();
}

// An imagined file exists in this run's memory alone, so no other process can hold a lock on it
// or, in FindWriters, have it open for writing.
Status DryRunPlatform::TryLock(FileId file, bool* taken) {
  if (Imagined(file) == nullptr) return target().TryLock(file, taken);
  *taken = true;
  return Status::Ok();
}

Status DryRunPlatform::FindWriters(FileId file, bool* found) {
  if (Imagined(file) == nullptr) return target().FindWriters(file, found);
  *found = false;
  return Status::Ok();
}

Status DryRunPlatform::HoldOpens(FileId file) {
  if (Imagined(file) == nullptr) return target().HoldOpens(file);
  return Status::Error(ENOTSUP);
}

Status DryRunPlatform::ReleaseOpens(FileId file) {
  if (Imagined(file) == nullptr) return target().ReleaseOpens(file);
  return Status::Ok();
}

Status DryRunPlatform::HoldsOpens(FileId file, bool* holding) {
  if (Imagined(file) == nullptr) return target().HoldsOpens(file, holding);
  *holding = false;
  return Status::Ok();
}

Status DryRunPlatform::StatPath(std::string_view path, FileInfo* info) { return Look(path, info); }

Status DryRunPlatform::Remove(std::string_view path) {
  const std::string key = KeyFor(path);
  if (files_.erase(key) != 0) {
    // The name had replaced a real file that is still on disk. Without the mark in `removed_`,
    // that old file would show through once the imagined one is gone.
    if (replaced_.erase(key) != 0) removed_.insert(key);
    return Status::Ok();
  }
  FileInfo info;
  if (Status s = Look(path, &info); !s.ok()) return s;
  // The system's own refusals: a directory, a file whose owner write bit is clear, and a
  // directory the user may not change.
  if (info.kind == FileKind::kDirectory || !info.owner_writable) return Status::Error(EACCES);
  if (Status s = DirectoryTakesChanges(path); !s.ok()) return s;
  removed_.insert(key);
  return Status::Ok();
}

// All checks come before the first change to the maps, so a refused rename leaves the run's view
// as it was. What follows depends on the source: an imagined file with content moves whole, any
// other leaves at most a size under the new name.
Status DryRunPlatform::Rename(std::string_view from, std::string_view to, RenameMode mode) {
  FileInfo source;
  if (Status s = Look(from, &source); !s.ok()) return s;
  const std::string from_key = KeyFor(from);
  const std::string to_key = KeyFor(to);
  FileInfo existing;
  const bool taken = Look(to, &existing).ok();
  if (taken && mode == RenameMode::kNoReplace) return Status::Error(EEXIST);
  if (taken && existing.kind == FileKind::kRegular && !existing.owner_writable) {
    return Status::Error(EACCES);
  }
  if (Status s = DirectoryTakesChanges(to); !s.ok()) return s;
  // An imagined source has no entry on disk to take away, so its directory is not asked.
  if (PresenceOf(from_key) != Presence::kImagined) {
    if (Status s = DirectoryTakesChanges(from); !s.ok()) return s;
  }
  // Must be settled before the maps change, because PresenceOf answers from them.
  const bool replaces_real = taken && PresenceOf(to_key) == Presence::kReal;
  auto moved = files_.extract(from_key);
  // Nothing extracted means the source is a real file, which stays on disk and is hidden from here
  // on.
  if (moved.empty()) removed_.insert(from_key);
  if (replaced_.erase(from_key) != 0) removed_.insert(from_key);
  if (!moved.empty() && moved.mapped().keeps_content) {
    // The file goes on with its content under the new name, and what follows reads it there.
    files_.insert_or_assign(to_key, std::move(moved.mapped()));
    removed_.erase(to_key);
    // Marks that a real file lies beneath the new name. KeyFor, Remove and ResolveLinks rely on
    // this, and the mark has to survive a second replacement, when the name is already imagined.
    if (replaces_real || replaced_.count(to_key) != 0) replaced_.insert(to_key);
    // Handles find their file by key, so those open on the old name must follow it.
    for (auto& [id, handle] : handles_) {
      if (handle.key == from_key) handle.key = to_key;
    }
    return Status::Ok();
  }
  // A real file that would be replaced by one without content stays as it is: what follows in
  // the run reads the file as it stands on disk.
  if (!replaces_real) Imagine(to_key, source.size);
  return Status::Ok();
}

Status DryRunPlatform::SyncDirectoryOf(std::string_view /*path*/) { return Status::Ok(); }

Status DryRunPlatform::ResolveLinks(std::string_view path, std::string* target_name) {
  const std::string key = KeyFor(path);
  if (replaced_.count(key) != 0) {
    *target_name = key;
    return Status::Ok();
  }
  if (PresenceOf(key) == Presence::kImagined) {
    *target_name = std::string(path);
    return Status::Ok();
  }
  return target().ResolveLinks(path, target_name);
}

Status DryRunPlatform::StatLink(std::string_view path, FileInfo* info) {
  // Uses Key, not KeyFor, because the question is about the link itself: following it could answer
  // for the replaced file it points to.
  if (PresenceOf(Key(path)) != Presence::kReal) return Look(path, info);
  return target().StatLink(path, info);
}

Status DryRunPlatform::StatAt(FileId directory, std::string_view path, FileInfo* info) {
  if (PresenceOf(Key(path)) != Presence::kReal) return Look(path, info);
  return target().StatAt(directory, path, info);
}

Status DryRunPlatform::WritersOf(std::string_view path, Writers* writers) {
  // A file the dry run only imagines has the permission bits it was given, and no access list.
  if (PresenceOf(Key(path)) != Presence::kReal) return Platform::WritersOf(path, writers);
  return target().WritersOf(path, writers);
}

Status DryRunPlatform::ReadLink(std::string_view path, std::string* target_name) {
  switch (PresenceOf(Key(path))) {
    case Presence::kImagined:
      // An imagined file is a regular file, and EINVAL is how readlink answers for a name that is
      // no link.
      return Status::Error(EINVAL);
    case Presence::kRemoved:
      return Status::Error(ENOENT);
    case Presence::kReal:
      break;
  }
  return target().ReadLink(path, target_name);
}

// Predicts the outcome without starting anything. An interpreter that is missing or cannot run is
// an error of the call, while a program the shell would not find is a successful call with
// completion 127. In the remaining cases completion is 0, as if the command had succeeded.
Status DryRunPlatform::RunCommand(std::string_view interpreter, std::string_view command,
                                  std::uint32_t /*new_file_modes*/, std::uint32_t* completion) {
  *completion = 0;
  if (!interpreter.empty()) {
    FileInfo info;
    if (Status s = Look(interpreter, &info); !s.ok()) return s;
    if (info.kind != FileKind::kRegular) return Status::Error(EACCES);
    if (Status s = target().CheckAccess(interpreter, AccessKind::kExecute); !s.ok()) return s;
#ifndef _WIN32
    // A file that may be run but that the system cannot start, as far as its first bytes tell.
    if (Status s = CheckProgramStarts(target(), interpreter); !s.ok()) return s;
#endif
  }
#ifndef _WIN32
  // The shell's own answer to a program it cannot find.
  constexpr std::uint16_t kShellProgramNotFound = 127;
  const std::string_view program = CommandProgram(command);
  // With no program name to look for, the command counts as successful.
  if (program.empty()) return Status::Ok();
  for (const std::string& entry : target().EnvironmentBlock()) {
    // The first PATH entry decides, and substr(5) skips "PATH=". Without such an entry no search
    // is made and completion stays 0.
    if (entry.starts_with("PATH=")) {
      if (!ProgramIsFound(target(), program, std::string_view(entry).substr(5))) {
        *completion = kShellProgramNotFound;
      }
      return Status::Ok();
    }
  }
#else
  (void)command;
#endif
  return Status::Ok();
}

}  // namespace zavo::dos
