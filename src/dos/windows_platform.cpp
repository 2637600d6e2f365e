// The Windows implementation of the platform services.
#include "dos/windows_platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef WriteConsole  // the system's name for WriteConsoleA; the seam's call has that name

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>

namespace zavo::dos {
namespace {

constexpr int kHighestDosError = 88;

int ErrnoFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
      return EIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EINVAL;
  }
}

Status ErrorOf(DWORD code) {
  if (code == ERROR_SUCCESS) code = ERROR_GEN_FAILURE;
  const int host_error = ErrnoFor(code);
  const bool dos_number = code <= kHighestDosError && host_error != ENOSPC;
  return Status::Error(host_error, dos_number ? static_cast<int>(code) : 0);
}

Status LastError() { return ErrorOf(GetLastError()); }

std::wstring Widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_OEMCP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// A DOS-style name in the system's form: OEM bytes widened, '/' as '\'.
std::wstring HostName(std::string_view path) {
  std::wstring name = Widen(path);
  std::replace(name.begin(), name.end(), L'/', L'\\');
  return name;
}

std::int64_t FileTimeNanoseconds(const FILETIME& time) {
  // 100 ns intervals since 1601-01-01; the Unix epoch is 11644473600 s later.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
}

Status FillInfo(HANDLE handle, FileInfo* info) {
  *info = FileInfo();
  if (GetFileType(handle) != FILE_TYPE_DISK) return Status::Ok();  // a device: kind kOther
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(handle, &data)) return LastError();
  info->kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                       : FileKind::kRegular;
  info->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                         data.nFileSizeLow);
  info->device = data.dwVolumeSerialNumber;
  info->inode = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  info->modified_ns = FileTimeNanoseconds(data.ftLastWriteTime);
  info->owner_writable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  info->link_count = data.nNumberOfLinks;
  return Status::Ok();
}

// Opens a name only to look at it; follows links unless `flags` says otherwise.
HANDLE OpenForAttributes(const std::wstring& name, DWORD flags) {
  return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// Refuses to delete or replace a file with the read-only attribute, as DOS does.
Status CheckNotReadOnly(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Status::Ok();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return ErrorOf(ERROR_ACCESS_DENIED);
  }
  return Status::Ok();
}

bool IsCmd(std::string_view interpreter) {
  const std::size_t cut = interpreter.find_last_of("\\/:");
  std::string name(cut == std::string_view::npos ? interpreter : interpreter.substr(cut + 1));
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return name == "CMD.EXE" || name == "CMD";
}

// The system's own command interpreter, for an unset COMSPEC: cmd.exe in the system directory.
std::string StandardShell() {
  std::wstring directory(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
  directory.resize(length < directory.size() ? length : 0);
  return Narrow(directory + L"\\cmd.exe");
}

// Ctrl-C and Ctrl-Break reach every program on the console; while the child runs they are
// the child's to handle, and this program waits for its end instead of ending with it.
BOOL WINAPI IgnoreControlEvent(DWORD /*event*/) { return TRUE; }

// The standard handles that a child may inherit (each made inheritable), without repeats.
std::vector<HANDLE> StandardHandles(STARTUPINFOEXW* startup) {
  const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE* slots[] = {&startup->StartupInfo.hStdInput, &startup->StartupInfo.hStdOutput,
                     &startup->StartupInfo.hStdError};
  std::vector<HANDLE> inherited;
  for (int i = 0; i < 3; ++i) {
    HANDLE handle = GetStdHandle(kinds[i]);
    *slots[i] = handle;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
    if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) continue;
    if (std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
      inherited.push_back(handle);
    }
  }
  return inherited;
}

// Makes `list` (in `storage`) the attribute list that has the child inherit exactly
// `inherited`, and puts it into `startup` when there is any; the caller deletes the list after
// the start. The list is deleted again on failure.
Status ListInheritedHandles(std::vector<HANDLE>& inherited, std::vector<char>& storage,
                            STARTUPINFOEXW& startup, LPPROC_THREAD_ATTRIBUTE_LIST* list) {
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  storage.resize(list_size);
  *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(*list, 1, 0, &list_size)) return LastError();
  const bool listed =
      inherited.empty() ||
      UpdateProcThreadAttribute(*list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  if (!listed) {
    const Status s = LastError();
    DeleteProcThreadAttributeList(*list);
    return s;
  }
  if (!inherited.empty()) startup.lpAttributeList = *list;
  return Status::Ok();
}

// Waits for the started child to end, closes its handles and gives the console's control
// events back to this program; *completion receives the child's exit code.
Status AwaitChild(const PROCESS_INFORMATION& child, std::uint32_t* completion) {
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exit_code = 0;
  const bool got = GetExitCodeProcess(child.hProcess, &exit_code) != 0;
  const DWORD wait_error = GetLastError();
  CloseHandle(child.hProcess);
  SetConsoleCtrlHandler(IgnoreControlEvent, FALSE);
  if (!got) return ErrorOf(wait_error);
  // The whole code: cmd's 9009 ("not recognized") or an NTSTATUS such as Ctrl-C's 0xC000013A
  // reads as what it is, and no multiple of 256 passes for a success.
  *completion = static_cast<std::uint32_t>(exit_code);
  return Status::Ok();
}

// The slot of a file whose handle Rename closed before replacing the file.
void* const kLockOnly = INVALID_HANDLE_VALUE;

template <typename Files>
HANDLE HandleOf(const Files& files, FileId file) {
  if (file < 0 || static_cast<std::size_t>(file) >= files.size()) return INVALID_HANDLE_VALUE;
  HANDLE handle = files[static_cast<std::size_t>(file)].handle;
  return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

template <typename Files>
bool IsSlot(const Files& files, FileId file) {
  return file >= 0 && static_cast<std::size_t>(file) < files.size() &&
         files[static_cast<std::size_t>(file)].handle != nullptr;
}

// Writes all of `data`; with `append`, each piece at the end of the file as it is at that moment
// (the offset 0xFFFFFFFF'FFFFFFFF), whatever another program appended meanwhile.
Status WriteAll(HANDLE handle, const char* data, std::size_t size, bool append = false) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    if (!WriteFile(handle, data, chunk, &written, append ? &at_end : nullptr)) return LastError();
    if (written == 0) return ErrorOf(ERROR_DISK_FULL);
    data += written;
    size -= written;
  }
  return Status::Ok();
}

}  // namespace

Status WindowsPlatform::Open(std::string_view path, OpenMode mode, FileId* file) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  // kReadNoFollow is the plain read open: the links Windows has are not followed into by name
  // here, and a device or pipe has no file name a run would open.
  const bool writing = mode == OpenMode::kReadWrite || mode == OpenMode::kAppend;
  if (writing) access = GENERIC_READ | GENERIC_WRITE;
  if (mode == OpenMode::kCreateNew) {
    access = GENERIC_WRITE;
    disposition = CREATE_NEW;  // fails on any existing name, a link included
  }
  // Others may go on reading and writing the file, and this program's own handle never stands
  // in the way of a rename.
  HANDLE handle = CreateFileW(HostName(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // A file with the read-only attribute is refused for writing, as DOS refuses it, also where the
  // system would let an administrator (or wine's root) write to it.
  BY_HANDLE_FILE_INFORMATION data;
  if (writing && GetFileInformationByHandle(handle, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CloseHandle(handle);
    return ErrorOf(ERROR_ACCESS_DENIED);
  }
  return Enter(handle, access, mode == OpenMode::kAppend, file);
}

Status WindowsPlatform::Enter(void* handle, std::uint32_t access, bool append, FileId* file) {
  auto slot = std::find_if(files_.begin(), files_.end(),
                           [](const OpenFile& open) { return open.handle == nullptr; });
  if (slot == files_.end()) slot = files_.insert(files_.end(), OpenFile());
  *slot = OpenFile{handle, access, append, nullptr, FileInfo()};
  *file = static_cast<FileId>(slot - files_.begin());
  return Status::Ok();
}

Status WindowsPlatform::Read(FileId file, char* buffer, std::size_t size, std::size_t* got) {
  if (IsSlot(files_, file) && files_[static_cast<std::size_t>(file)].handle == kLockOnly) {
    // A replaced file that Rename could not open again (it had no second name): read as empty.
    *got = 0;
    return Status::Ok();
  }
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD read = 0;
  if (!ReadFile(HandleOf(files_, file), buffer, chunk, &read, nullptr)) {
    if (GetLastError() != ERROR_BROKEN_PIPE) return LastError();
    read = 0;  // the writing end of a pipe is closed: the end of the data
  }
  *got = read;
  return Status::Ok();
}

Status WindowsPlatform::Write(FileId file, const char* data, std::size_t size) {
  const bool append = HandleOf(files_, file) != INVALID_HANDLE_VALUE &&
                      files_[static_cast<std::size_t>(file)].append;
  return WriteAll(HandleOf(files_, file), data, size, append);
}

Status WindowsPlatform::Seek(FileId file, std::int64_t offset, SeekFrom from,
                             std::int64_t* position) {
  const DWORD method = from == SeekFrom::kStart     ? FILE_BEGIN
                       : from == SeekFrom::kCurrent ? FILE_CURRENT
                                                    : FILE_END;
  if (IsSlot(files_, file) && files_[static_cast<std::size_t>(file)].handle == kLockOnly) {
    const std::int64_t size = files_[static_cast<std::size_t>(file)].released_info.size;
    *position = from == SeekFrom::kEnd ? size + offset : offset;
    return Status::Ok();
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  if (!SetFilePointerEx(HandleOf(files_, file), distance, &result, method)) return LastError();
  *position = result.QuadPart;
  return Status::Ok();
}

Status WindowsPlatform::Truncate(FileId file, std::int64_t size) {
  // The file's position stays where it was, as with ftruncate.
  HANDLE handle = HandleOf(files_, file);
  LARGE_INTEGER zero{};
  LARGE_INTEGER kept;
  if (!SetFilePointerEx(handle, zero, &kept, FILE_CURRENT)) return LastError();
  LARGE_INTEGER end;
  end.QuadPart = size;
  if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN)) return LastError();
  const bool cut = SetEndOfFile(handle) != 0;
  const DWORD code = GetLastError();
  if (!SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN)) return LastError();
  return cut ? Status::Ok() : ErrorOf(code);
}

Status WindowsPlatform::Sync(FileId file) {
  if (!FlushFileBuffers(HandleOf(files_, file))) return LastError();
  return Status::Ok();
}

Status WindowsPlatform::Close(FileId file) {
  if (!IsSlot(files_, file)) return ErrorOf(ERROR_INVALID_HANDLE);
  OpenFile& open = files_[static_cast<std::size_t>(file)];
  HANDLE handle = open.handle;
  if (open.lock != nullptr) {
    ReleaseSemaphore(open.lock, 1, nullptr);
    CloseHandle(open.lock);
  }
  open = OpenFile();
  if (handle != kLockOnly && !CloseHandle(handle)) return LastError();
  return Status::Ok();
}

Status WindowsPlatform::StatHandle(FileId file, FileInfo* info) {
  if (IsSlot(files_, file) && files_[static_cast<std::size_t>(file)].handle == kLockOnly) {
    *info = files_[static_cast<std::size_t>(file)].released_info;  // what its file was
    return Status::Ok();
  }
  HANDLE handle = HandleOf(files_, file);
  if (handle == INVALID_HANDLE_VALUE) return ErrorOf(ERROR_INVALID_HANDLE);
  return FillInfo(handle, info);
}

Status WindowsPlatform::ApplyAccess(FileId file, const FileInfo& /*model*/, AccessKept* kept) {
  // The new file has the security that its directory gives every new file, as a file copied
  // there by Windows itself would; the log's own access list is not carried over.
  *kept = AccessKept{};
  return HandleOf(files_, file) == INVALID_HANDLE_VALUE ? ErrorOf(ERROR_INVALID_HANDLE)
                                                        : Status::Ok();
}

Status WindowsPlatform::OpenDirectory(std::string_view path, FileId* file) {
  HANDLE handle = OpenForAttributes(HostName(path.empty() ? std::string_view(".") : path), 0);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  return Enter(handle, FILE_READ_ATTRIBUTES, false, file);
}

Status WindowsPlatform::TryLock(FileId file, bool* taken) {
  *taken = false;
  HANDLE handle = HandleOf(files_, file);
  if (handle == INVALID_HANDLE_VALUE) return ErrorOf(ERROR_INVALID_HANDLE);
  OpenFile& open = files_[static_cast<std::size_t>(file)];
  if (open.lock != nullptr) return Status::Ok();  // this handle holds it already
  FileInfo identity;
  if (Status s = FillInfo(handle, &identity); !s.ok()) return s;
  // The lock is a semaphore of one named after the file's identity (volume and file index), not
  // a lock of the file itself, since Rename lets go of this program's own handles to the log
  // before it replaces it. The count comes back with Close, and the semaphore goes with the last
  // handle to it, so a killed run leaves no lock behind.
  // The creation time tells a file from a later one that gets the same index.
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(handle, &data)) return LastError();
  const std::wstring name = L"zavo-lock-" + std::to_wstring(identity.device) + L"-" +
                            std::to_wstring(identity.inode) + L"-" +
                            std::to_wstring(FileTimeNanoseconds(data.ftCreationTime));
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, (L"Global\\" + name).c_str());
  if (semaphore == nullptr)
    semaphore = CreateSemaphoreW(nullptr, 1, 1, (L"Local\\" + name).c_str());
  if (semaphore == nullptr) return LastError();
  if (WaitForSingleObject(semaphore, 0) != WAIT_OBJECT_0) {
    CloseHandle(semaphore);
    return Status::Ok();
  }
  open.lock = semaphore;
  *taken = true;
  return Status::Ok();
}

void WindowsPlatform::Pause(std::int64_t millis) { Sleep(static_cast<DWORD>(millis)); }

Status WindowsPlatform::FindWriters(FileId file, bool* found) {
  // Windows offers no list of the processes that hold a file open for writing. None is needed:
  // the replacement of a log that another program holds open fails (error 5) and leaves it whole,
  // and after a replacement nothing but this program has the old file open.
  *found = false;
  return IsSlot(files_, file) ? Status::Ok() : ErrorOf(ERROR_INVALID_HANDLE);
}

Status WindowsPlatform::StatPath(std::string_view path, FileInfo* info) {
  HANDLE handle = OpenForAttributes(HostName(path), 0);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const Status s = FillInfo(handle, info);
  CloseHandle(handle);
  return s;
}

Status WindowsPlatform::Remove(std::string_view path) {
  const std::wstring name = HostName(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ErrorOf(ERROR_ACCESS_DENIED);
  if (Status s = CheckNotReadOnly(name); !s.ok()) return s;
  if (!DeleteFileW(name.c_str())) return LastError();
  std::erase_if(second_names_, [&name](const SecondName& second) { return second.name == name; });
  return Status::Ok();
}

Status WindowsPlatform::Rename(std::string_view from, std::string_view to, RenameMode mode) {
  const std::wstring source = HostName(from);
  const std::wstring target = HostName(to);
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails (EXDEV) instead of copying
  // behind the program's back; write-through returns only when the rename is on the disk.
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (mode == RenameMode::kNoReplace) {
    if (!MoveFileExW(source.c_str(), target.c_str(), flags)) return LastError();
    return Status::Ok();
  }
  if (Status s = CheckNotReadOnly(target); !s.ok()) return s;
  // A file that another program holds open cannot be replaced (error 5): the log stays.
  flags |= MOVEFILE_REPLACE_EXISTING;
  const std::vector<std::size_t> released = ReleaseOwnHandles(target);
  const bool moved = MoveFileExW(source.c_str(), target.c_str(), flags) != 0;
  const DWORD code = GetLastError();
  ReopenReleased(released, target, moved);
  return moved ? Status::Ok() : ErrorOf(code);
}

std::vector<std::size_t> WindowsPlatform::ReleaseOwnHandles(const std::wstring& target) {
  // Windows refuses to replace a file that any handle holds open, this program's own too: its
  // handles to it are closed, and each slot keeps its lock, its position and what the handle
  // showed (for StatHandle) until ReopenReleased.
  std::vector<std::size_t> released;
  HANDLE probe = OpenForAttributes(target, 0);
  if (probe == INVALID_HANDLE_VALUE) return released;
  FileInfo replaced;
  const bool known = FillInfo(probe, &replaced).ok();
  CloseHandle(probe);
  if (!known) return released;
  for (std::size_t slot = 0; slot < files_.size(); ++slot) {
    OpenFile& open = files_[slot];
    if (open.handle == nullptr || open.handle == kLockOnly) continue;
    FileInfo info;
    if (!FillInfo(open.handle, &info).ok() || info.device != replaced.device ||
        info.inode != replaced.inode) {
      continue;
    }
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    SetFilePointerEx(open.handle, zero, &position, FILE_CURRENT);
    CloseHandle(open.handle);
    open.handle = kLockOnly;
    open.released_info = info;
    open.released_position = position.QuadPart;
    released.push_back(slot);
  }
  return released;
}

void WindowsPlatform::ReopenReleased(const std::vector<std::size_t>& released,
                                     const std::wstring& target, bool replaced) {
  // Each handle that ReleaseOwnHandles closed is opened again on its file, as it was: through
  // the target when the replacement failed, else through a second name that Link gave the file,
  // so that what another program appended to it before the replacement can still be read. A
  // replaced file without one stays closed and reads as empty.
  for (const std::size_t slot : released) {
    OpenFile& open = files_[slot];
    std::vector<std::wstring> names;
    if (!replaced) names.push_back(target);
    for (const SecondName& second : second_names_) {
      if (replaced && second.device == open.released_info.device &&
          second.inode == open.released_info.inode) {
        names.push_back(second.name);
      }
    }
    for (const std::wstring& name : names) {
      HANDLE handle = CreateFileW(name.c_str(), open.access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) continue;
      FileInfo info;
      LARGE_INTEGER position;
      position.QuadPart = open.released_position;
      if (FillInfo(handle, &info).ok() && info.device == open.released_info.device &&
          info.inode == open.released_info.inode &&
          SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) {
        open.handle = handle;
        break;
      }
      CloseHandle(handle);
    }
  }
}

Status WindowsPlatform::Link(std::string_view from, std::string_view to) {
  const std::wstring name = HostName(to);
  if (!CreateHardLinkW(name.c_str(), HostName(from).c_str(), nullptr)) {
    const DWORD code = GetLastError();
    // A file system without hard links (FAT).
    if (code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED) return Status::Error(ENOSYS);
    return ErrorOf(code);
  }
  FileInfo info;
  if (StatPath(to, &info).ok()) second_names_.push_back(SecondName{info.device, info.inode, name});
  return Status::Ok();
}

Status WindowsPlatform::ListNames(std::string_view directory, std::vector<std::string>* names) {
  names->clear();
  std::wstring pattern = HostName(directory);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  do {
    const std::wstring_view name(entry.cFileName);
    if (name != L"." && name != L"..") names->push_back(Narrow(name));
  } while (FindNextFileW(search, &entry));
  const DWORD code = GetLastError();
  FindClose(search);
  return code == ERROR_NO_MORE_FILES ? Status::Ok() : ErrorOf(code);
}

Status WindowsPlatform::SyncDirectoryOf(std::string_view /*path*/) {
  // Windows has no flush of a directory: the write-through rename is already on the disk.
  return Status::Ok();
}

Status WindowsPlatform::ResolveLinks(std::string_view path, std::string* target) {
  const std::wstring name = HostName(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    *target = std::string(path);
    return Status::Ok();
  }
  // A link: the full name of the file it finally denotes, without the "\\?\" prefix where the
  // name is an ordinary drive path.
  HANDLE handle = OpenForAttributes(name, 0);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  std::wstring final_name(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, final_name.data(), static_cast<DWORD>(final_name.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  const DWORD code = GetLastError();
  CloseHandle(handle);
  if (length == 0 || length >= final_name.size()) return ErrorOf(code);
  final_name.resize(length);
  constexpr std::wstring_view kPrefix = L"\\\\?\\";
  if (final_name.starts_with(kPrefix) && final_name.size() > 6 && final_name[5] == L':') {
    final_name.erase(0, kPrefix.size());
  }
  *target = Narrow(final_name);
  return Status::Ok();
}

Status WindowsPlatform::FreeSpace(std::string_view directory, std::int64_t* bytes) {
  const std::wstring name = directory.empty() ? std::wstring(L".") : HostName(directory);
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(name.c_str(), &available, nullptr, nullptr)) return LastError();
  *bytes = available.QuadPart > static_cast<unsigned long long>(INT64_MAX)
               ? INT64_MAX
               : static_cast<std::int64_t>(available.QuadPart);
  return Status::Ok();
}

Status WindowsPlatform::DirectoryName(std::string_view path, std::string* directory) {
  // A bare name, or none, lies in the current directory: its full name is that of "x" there.
  const std::wstring name = HostName(path.empty() ? std::string_view("x") : path);
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return LastError();
  std::wstring full(needed, L'\0');
  LPWSTR file_part = nullptr;
  const DWORD got = GetFullPathNameW(name.c_str(), needed, full.data(), &file_part);
  if (got == 0 || got >= needed) return LastError();
  full.resize(file_part != nullptr ? static_cast<std::size_t>(file_part - full.data()) : got);
  // "C:\BBS\" becomes "C:\BBS"; a root ("C:\") keeps its separator.
  if (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  *directory = Narrow(full);
  return Status::Ok();
}

Status WindowsPlatform::WriteConsole(std::string_view data) {
  return WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), data.data(), data.size());
}

bool WindowsPlatform::ConsoleIsTerminal() {
  if (console_is_terminal_ < 0) {
    DWORD mode = 0;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    console_is_terminal_ = GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode) ? 1 : 0;
  }
  return console_is_terminal_ == 1;
}

std::int64_t WindowsPlatform::MonotonicMillis() {
  return static_cast<std::int64_t>(GetTickCount64());
}

SystemDateTime WindowsPlatform::Now() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  SystemDateTime now;
  now.year = local.wYear;
  now.month = local.wMonth;
  now.day = local.wDay;
  now.day_of_week = local.wDayOfWeek;
  now.hours = local.wHour;
  now.minutes = local.wMinute;
  now.seconds = local.wSecond;
  now.hundredths = local.wMilliseconds / 10;
  return now;
}

std::vector<std::string> WindowsPlatform::EnvironmentBlock() {
  // Windows finds a variable in any letter case (it spells COMSPEC "ComSpec"): the names are
  // given upper-cased, as DOS kept them, so the DOS lookup finds them. The hidden entries of the
  // current directory of each drive ("=C:=C:\...") are no variables and are left out.
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    std::wstring text(entry);
    const std::size_t equals = text.find(L'=');
    if (equals == 0 || equals == std::wstring::npos) continue;
    CharUpperBuffW(text.data(), static_cast<DWORD>(equals));
    entries.push_back(Narrow(text));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

std::string WindowsPlatform::InterpreterCommandLine(std::string_view interpreter,
                                                    std::string_view command) {
  const bool cmd = IsCmd(interpreter);
  std::string line;
  line.append(1, '"').append(interpreter).append(1, '"');
  line.append(cmd ? " /S /C \"" : " /C ").append(command);
  if (cmd) line.append(1, '"');
  return line;
}

Status WindowsPlatform::RunCommand(std::string_view interpreter, std::string_view command,
                                   std::uint32_t /*new_file_modes*/, std::uint32_t* completion) {
  const std::string shell = interpreter.empty() ? StandardShell() : std::string(interpreter);
  const std::wstring program = HostName(shell);
  std::wstring line = Widen(InterpreterCommandLine(shell, command));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  std::vector<HANDLE> inherited = StandardHandles(&startup);
  std::vector<char> list_storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  if (const Status s = ListInheritedHandles(inherited, list_storage, startup, &list); !s.ok()) {
    return s;
  }

  PROCESS_INFORMATION child{};
  SetConsoleCtrlHandler(IgnoreControlEvent, TRUE);
  const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr,
                                      !inherited.empty(), EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                      nullptr, &startup.StartupInfo, &child) != 0;
  const DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(list);
  if (!started) {
    SetConsoleCtrlHandler(IgnoreControlEvent, FALSE);
    return ErrorOf(start_error);
  }
  return AwaitChild(child, completion);
}

}  // namespace zavo::dos
