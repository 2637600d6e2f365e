/*
 * Keeps a small file system in maps, in the manner of inodes: an entry maps a full name to a node
 * number, and the node holds the bytes. Find and NameFor turn a path into a known name; Open hands
 * out a handle that points at the node and not at the name, so later renames and removes do not
 * disturb it. Changes go to the current side, and Sync and SyncDirectoryOf each copy one half of
 * it to the durable side: a new file needs both to survive Crash with its content. Nodes are never
 * erased, so node numbers in handles and durable entries stay valid.
 */
#include "support/fake_file_system.h"

#include <algorithm>
#include <cerrno>

#include "support/console_text.h"

namespace zavo::testing {
namespace {

using dos::Status;

// Gives the spelling used as a map key. Backslashes turn first, so that ".\LOGS\A.TXT" loses its
// ".\" too and becomes "LOGS/A.TXT".
std::string Normal(std::string_view path) {
  std::string name(path);
  std::replace(name.begin(), name.end(), '\\', '/');
  while (name.starts_with("./")) name.erase(0, 2);  // the current directory, named
  return name;
}

// "LOGS/OLD/A.TXT" gives "LOGS/OLD"; a name without a slash gives an empty string, which callers
// take as the current directory.
std::string DirectoryPart(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

// Folds ASCII letters only, whatever the locale: 'a' (97) less 32 is 'A' (65). The sizes are
// compared first because this form of std::equal reads as many bytes from b as a has.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
           return upper(x) == upper(y);
         });
}

// Whether `path` names the current directory, which no entry names.
bool IsCurrentDirectory(std::string_view path) {
  return path.empty() || path == "." || path == "./" || path == ".\\";
}

}  // namespace

FakeFileSystem::FakeFileSystem() {
  now.year = 1992;
  now.month = 1;
  now.day = 15;
  now.hours = 14;
  now.minutes = 5;
  // next_node_ begins at 1, so NewNode cannot hand out number 0 again.
  nodes_[0].directory = true;  // the current directory, which no entry names
}

// Returns the key as stored, not as typed, so that callers can pass it to at() on the same map:
// with "CALLER.LOG" known, "caller.log" gives "CALLER.LOG".
std::optional<std::string> FakeFileSystem::Find(const Entries& entries,
                                                std::string_view path) const {
  const std::string name = Normal(path);
  if (entries.count(name) != 0) return name;
  for (const auto& [known, node] : entries) {
    if (SameIgnoringCase(known, name)) return known;
  }
  return std::nullopt;
}

std::string FakeFileSystem::NameFor(std::string_view path) const {
  const std::optional<std::string> known = Find(entries_, path);
  return known ? *known : Normal(path);
}

// The node starts empty and nameless; the caller has to add the entry that makes it reachable.
std::uint64_t FakeFileSystem::NewNode(bool directory) {
  const std::uint64_t id = next_node_++;
  nodes_[id].directory = directory;
  Touch(nodes_[id]);
  return id;
}

void FakeFileSystem::Touch(Node& node) { node.modified = clock_++; }

// Null for a number that was never given out, was closed, or went with Crash or DropHandles.
FakeFileSystem::Handle* FakeFileSystem::HandleOf(dos::FileId file) {
  const auto found = handles_.find(file);
  return found == handles_.end() ? nullptr : &found->second;
}

// Names that share a node report the same inode. The link count is taken from entries_: 2 after
// one Link, 0 for a file removed while a handle is still open, and 0 for the current directory
// too.
void FakeFileSystem::FillInfo(std::uint64_t id, dos::FileInfo* info) const {
  const Node& node = nodes_.at(id);
  info->kind = node.directory ? dos::FileKind::kDirectory : dos::FileKind::kRegular;
  info->size = static_cast<std::int64_t>(node.current.size());
  info->device = 1;
  info->inode = id;
  info->modified_ns = node.modified;
  info->owner_writable = node.owner_writable;
  info->permissions = node.permissions;
  info->link_count = static_cast<std::uint64_t>(std::count_if(
      entries_.begin(), entries_.end(), [id](const auto& e) { return e.second == id; }));
}

// A known name gets a fresh node instead of new bytes in the old one, so a handle opened earlier
// goes on seeing the old content.
void FakeFileSystem::Put(std::string_view name, std::string_view content, bool owner_writable) {
  const std::uint64_t id = NewNode(false);
  nodes_[id].current = nodes_[id].durable = std::string(content);
  nodes_[id].owner_writable = owner_writable;
  const std::string entry = NameFor(name);
  entries_[entry] = durable_entries_[entry] = id;
}

// Parents are neither made nor checked: "A/B" does not bring "A" into being.
void FakeFileSystem::MakeDirectory(std::string_view name) {
  const std::string entry = NameFor(name);
  entries_[entry] = durable_entries_[entry] = NewNode(true);
}

std::optional<std::string> FakeFileSystem::Content(std::string_view name) const {
  const std::optional<std::string> entry = Find(entries_, name);
  if (!entry) return std::nullopt;
  const Node& node = nodes_.at(entries_.at(*entry));
  // FilesIn relies on this to leave directories out.
  if (node.directory) return std::nullopt;
  return node.current;
}

std::vector<std::string> FakeFileSystem::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : entries_) names.push_back(name);
  return names;
}

// A file whose name is durable but whose content was never synced comes back empty. next_handle_
// is not reset, so a number kept from before the crash cannot match a handle opened after it.
void FakeFileSystem::Crash() {
  entries_ = durable_entries_;
  for (auto& [id, node] : nodes_) node.current = node.durable;
  handles_.clear();
}

void FakeFileSystem::DropHandles() { handles_.clear(); }

// kCreateNew needs a free name, and a directory of that name counts as taken; the other modes need
// an existing regular file. A created name goes into entries_ alone, so a crash before
// SyncDirectoryOf loses it.
Status FakeFileSystem::Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) {
  const std::optional<std::string> entry = Find(entries_, path);
  const bool reading = mode != dos::OpenMode::kCreateNew;
  std::uint64_t id = 0;
  if (entry) {
    id = entries_.at(*entry);
    Node& node = nodes_.at(id);
    if (mode == dos::OpenMode::kCreateNew) return Status::Error(EEXIST);
    if (node.directory) return Status::Error(EISDIR);
    const bool read_only = mode == dos::OpenMode::kRead || mode == dos::OpenMode::kReadNoFollow;
    if (!read_only && !node.owner_writable) return Status::Error(EACCES);
  } else {
    if (reading) return Status::Error(ENOENT);
    const std::string name = Normal(path);
    const std::string directory = DirectoryPart(name);
    if (!directory.empty()) {
      const std::optional<std::string> parent = Find(entries_, directory);
      // A missing parent and a parent that is a regular file give the same error.
      if (!parent || !nodes_.at(entries_.at(*parent)).directory) return Status::Error(ENOENT);
    }
    id = NewNode(false);
    entries_[name] = id;
  }
  Handle handle;
  handle.node = id;
  // A handle from kCreateNew can write but not read back; one from kAppend can do both.
  handle.readable = reading;
  handle.writable = mode != dos::OpenMode::kRead && mode != dos::OpenMode::kReadNoFollow;
  handle.appending = mode == dos::OpenMode::kAppend;
  *file = next_handle_++;
  handles_[*file] = handle;
  return Status::Ok();
}

// The end of the data is Ok with *got at 0. Otherwise *got is the least of the bytes left, the
// size asked for and largest_read: with 10 left, size 8 and largest_read 3, it is 3.
Status FakeFileSystem::Read(dos::FileId file, char* buffer, std::size_t size, std::size_t* got) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr || !handle->readable) return Status::Error(EBADF);
  const std::string& data = nodes_.at(handle->node).current;
  // Seek may have left the position past the end; without the max the difference would then be
  // negative.
  const std::int64_t left =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(data.size()) - handle->position);
  *got = static_cast<std::size_t>(
      std::min<std::int64_t>(left, static_cast<std::int64_t>(std::min(size, largest_read))));
  std::copy_n(data.data() + std::min<std::int64_t>(handle->position, data.size()), *got, buffer);
  handle->position += static_cast<std::int64_t>(*got);
  return Status::Ok();
}

Status FakeFileSystem::Write(dos::FileId file, const char* data, std::size_t size) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr || !handle->writable) return Status::Error(EBADF);
  Node& node = nodes_.at(handle->node);
  // The end is looked up at each write, so bytes added meanwhile through another handle are not
  // overwritten.
  if (handle->appending) handle->position = static_cast<std::int64_t>(node.current.size());
  const std::size_t end = static_cast<std::size_t>(handle->position) + size;
  // A position past the end leaves a gap of zeros: 3 bytes written at position 10 of a 4-byte file
  // make 13 bytes, with zeros at 4 to 9. The resize has to come before copy_n, which needs the
  // room.
  if (node.current.size() < end) node.current.resize(end, '\0');
  std::copy_n(data, size, node.current.begin() + handle->position);
  handle->position = static_cast<std::int64_t>(end);
  Touch(node);
  return Status::Ok();
}

Status FakeFileSystem::Seek(dos::FileId file, std::int64_t offset, dos::SeekFrom from,
                            std::int64_t* position) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return Status::Error(EBADF);
  std::int64_t base = 0;
  if (from == dos::SeekFrom::kCurrent) base = handle->position;
  if (from == dos::SeekFrom::kEnd) {
    base = static_cast<std::int64_t>(nodes_.at(handle->node).current.size());
  }
  // A refused seek leaves the position as it was. A place past the end is allowed and changes no
  // content until a write.
  if (base + offset < 0) return Status::Error(EINVAL);
  handle->position = base + offset;
  *position = handle->position;
  return Status::Ok();
}

// Growth is filled with zeros. No handle's position moves, so a later plain write may start past
// the new end and leave a gap. The size must not be negative.
Status FakeFileSystem::Truncate(dos::FileId file, std::int64_t size) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr || !handle->writable) return Status::Error(EINVAL);
  Node& node = nodes_.at(handle->node);
  node.current.resize(static_cast<std::size_t>(size), '\0');
  Touch(node);
  return Status::Ok();
}

// Any open handle to the node will do, and what other handles wrote to it becomes durable as well.
// The file's name is not covered.
Status FakeFileSystem::Sync(dos::FileId file) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return Status::Error(EBADF);
  Node& node = nodes_.at(handle->node);
  node.durable = node.current;
  return Status::Ok();
}

Status FakeFileSystem::Close(dos::FileId file) {
  return handles_.erase(file) == 1 ? Status::Ok() : Status::Error(EBADF);
}

Status FakeFileSystem::StatHandle(dos::FileId file, dos::FileInfo* info) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return Status::Error(EBADF);
  FillInfo(handle->node, info);
  return Status::Ok();
}

// Takes only the permission bits from the model. owner_writable, which Open, Remove and Rename
// test, stays as it was.
Status FakeFileSystem::ApplyAccess(dos::FileId file, const dos::FileInfo& model,
                                   dos::AccessKept* kept) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return Status::Error(EBADF);
  nodes_.at(handle->node).permissions = model.permissions;
  *kept = dos::AccessKept{};
  return Status::Ok();
}

// The handle is neither readable nor writable, so Read and Write answer EBADF, while StatHandle
// and TryLock work on it.
Status FakeFileSystem::OpenDirectory(std::string_view path, dos::FileId* file) {
  std::uint64_t id = 0;
  // A directory may be named with a slash at its end ("LOGS/"), as a POSIX system allows.
  while (path.size() > 1 && (path.ends_with('/') || path.ends_with('\\'))) path.remove_suffix(1);
  if (!IsCurrentDirectory(path)) {
    const std::optional<std::string> entry = Find(entries_, path);
    if (!entry) return Status::Error(ENOENT);
    id = entries_.at(*entry);
    if (!nodes_.at(id).directory) return Status::Error(ENOTDIR);
  }
  Handle handle;
  handle.node = id;  // 0: the current directory
  *file = next_handle_++;
  handles_[*file] = handle;
  return Status::Ok();
}

// Handles to one node compete whatever names they were opened by, and a handle may lock again what
// it already holds. A lock held elsewhere is no error: the status is Ok and *taken is false.
Status FakeFileSystem::TryLock(dos::FileId file, bool* taken) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return Status::Error(EBADF);
  *taken = std::none_of(handles_.begin(), handles_.end(), [&](const auto& other) {
    return other.first != file && other.second.node == handle->node && other.second.locked;
  });
  if (*taken) handle->locked = true;
  return Status::Ok();
}

// The asking handle is left out, so a caller that has the file open for writing finds only the
// others.
Status FakeFileSystem::FindWriters(dos::FileId file, bool* found) {
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return Status::Error(EBADF);
  *found = std::any_of(handles_.begin(), handles_.end(), [&](const auto& other) {
    return other.first != file && other.second.node == handle->node && other.second.writable;
  });
  return Status::Ok();
}

Status FakeFileSystem::StatPath(std::string_view path, dos::FileInfo* info) {
  if (IsCurrentDirectory(path)) {
    FillInfo(0, info);
    return Status::Ok();
  }
  const std::optional<std::string> entry = Find(entries_, path);
  if (!entry) return Status::Error(ENOENT);
  FillInfo(entries_.at(*entry), info);
  return Status::Ok();
}

// Only the current entry goes. The node stays for open handles and for the durable entry, through
// which Crash can bring the file back.
Status FakeFileSystem::Remove(std::string_view path) {
  const std::optional<std::string> entry = Find(entries_, path);
  if (!entry) return Status::Error(ENOENT);
  const Node& node = nodes_.at(entries_.at(*entry));
  if (node.directory || !node.owner_writable) return Status::Error(EACCES);
  entries_.erase(*entry);
  return Status::Ok();
}

Status FakeFileSystem::Rename(std::string_view from, std::string_view to, dos::RenameMode mode) {
  const std::optional<std::string> source = Find(entries_, from);
  if (!source) return Status::Error(ENOENT);
  const std::string target = NameFor(to);
  const std::string directory = DirectoryPart(target);
  if (!directory.empty() && !Find(entries_, directory)) return Status::Error(ENOENT);
  // This comes before the look-up of the target, so a rename onto itself succeeds even under
  // kNoReplace, and the erase below cannot take away the file's only entry.
  if (target == *source) return Status::Ok();
  if (const auto existing = entries_.find(target); existing != entries_.end()) {
    if (mode == dos::RenameMode::kNoReplace) return Status::Error(EEXIST);
    const Node& replaced = nodes_.at(existing->second);
    if (replaced.directory) return Status::Error(EISDIR);
    if (!replaced.owner_writable) return Status::Error(EACCES);
  }
  // A replaced file loses this name but keeps its node, so handles open on it still see the old
  // content.
  entries_[target] = entries_.at(*source);
  entries_.erase(*source);
  return Status::Ok();
}

// Both names then share one node: a write through either shows in both, and removing one leaves
// the content under the other.
Status FakeFileSystem::Link(std::string_view from, std::string_view to) {
  const std::optional<std::string> source = Find(entries_, from);
  if (!source) return Status::Error(ENOENT);
  if (nodes_.at(entries_.at(*source)).directory) return Status::Error(EPERM);
  const std::string target = NameFor(to);
  const std::string directory = DirectoryPart(target);
  if (!directory.empty() && !Find(entries_, directory)) return Status::Error(ENOENT);
  if (Find(entries_, target)) return Status::Error(EEXIST);
  entries_[target] = entries_.at(*source);
  return Status::Ok();
}

Status FakeFileSystem::ListNames(std::string_view directory, std::vector<std::string>* names) {
  names->clear();
  // The added "x" stands for a file name, so "LOGS/" becomes "LOGS/x" and then "LOGS". A directory
  // has to come with its slash: "LOGS" alone would become "LOGSx" and list the current directory.
  const std::string wanted = DirectoryPart(Normal(std::string(directory) + "x"));
  if (!wanted.empty() && !Find(entries_, wanted)) return Status::Error(ENOENT);
  for (const auto& [name, node] : entries_) {
    if (SameIgnoringCase(DirectoryPart(name), wanted) && name.size() > wanted.size()) {
      // For "LOGS/A.TXT" the cut is at 4 + 1, which leaves "A.TXT".
      names->push_back(name.substr(wanted.empty() ? 0 : wanted.size() + 1));
    }
  }
  return Status::Ok();
}

// The path names something in the directory, not the directory itself: "LOGS/A.TXT" flushes
// "LOGS".
Status FakeFileSystem::SyncDirectoryOf(std::string_view path) {
  const std::string directory = DirectoryPart(NameFor(path));
  auto in_directory = [&directory](const std::string& name) {
    return SameIgnoringCase(DirectoryPart(name), directory);
  };
  // The old entries go first, since copying alone would keep removed and renamed names durable. A
  // rename between two directories needs one call for each.
  std::erase_if(durable_entries_, [&](const auto& e) { return in_directory(e.first); });
  for (const auto& [name, node] : entries_) {
    if (in_directory(name)) durable_entries_[name] = node;
  }
  return Status::Ok();
}

Status FakeFileSystem::ResolveLinks(std::string_view path, std::string* target) {
  if (!Find(entries_, path)) return Status::Error(ENOENT);
  *target = NameFor(path);
  return Status::Ok();
}

Status FakeFileSystem::FreeSpace(std::string_view /*directory*/, std::int64_t* bytes) {
  *bytes = std::int64_t{1} << 40;
  return Status::Ok();
}

// ConsoleText sees each call's data by itself, so a CR LF must not be split between two calls.
Status FakeFileSystem::WriteConsole(std::string_view data) {
  output.append(ConsoleText(std::string(data)));
  return Status::Ok();
}

// Like the host, an empty interpreter is the standard shell: every command runs.
Status FakeFileSystem::RunCommand(std::string_view /*interpreter*/, std::string_view command,
                                  std::uint32_t /*new_file_modes*/, std::uint32_t* completion) {
  commands.emplace_back(command);
  *completion = 0;
  return Status::Ok();
}

// A file with two names appears under both.
std::map<std::string, std::string> FilesIn(const FakeFileSystem& fake) {
  std::map<std::string, std::string> files;
  for (const std::string& name : fake.Names()) {
    if (std::optional<std::string> content = fake.Content(name)) files[name] = *content;
  }
  return files;
}

}  // namespace zavo::testing
