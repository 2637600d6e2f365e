// The POSIX services that say who may write a file: its permission bits, its access list (read
// through libacl where the build has it), and the users and groups of the system's database.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#ifdef ZAVO_HAVE_LIBACL
#include <acl/libacl.h>
#include <sys/acl.h>
#endif

#include "dos/posix_platform.h"

namespace zavo::dos {
namespace {

Status LastError() { return Status::Error(errno == 0 ? EIO : errno); }

#ifdef ZAVO_HAVE_LIBACL
bool Writes(acl_entry_t entry) {
  acl_permset_t permissions;
  return acl_get_permset(entry, &permissions) == 0 && acl_get_perm(permissions, ACL_WRITE) == 1;
}

std::uint32_t Qualifier(acl_entry_t entry) {
  void* id = acl_get_qualifier(entry);
  if (id == nullptr) return 0;
  const std::uint32_t value = *static_cast<const id_t*>(id);
  acl_free(id);
  return value;
}

// The writers that the entries of `acl` give, the owner's own entry aside. The mask, where the
// list has one, limits every entry but the owner's and the others'.
Writers WritersByList(acl_t acl, gid_t group) {
  Writers writers;
  bool mask_writes = true;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK) mask_writes = Writes(entry);
  }
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0 || !Writes(entry)) continue;
    if (tag == ACL_OTHER) writers.everyone = true;
    if (!mask_writes) continue;
    if (tag == ACL_USER) writers.users.push_back(Qualifier(entry));
    if (tag == ACL_GROUP) writers.groups.push_back(Qualifier(entry));
    if (tag == ACL_GROUP_OBJ) writers.groups.push_back(group);
  }
  return writers;
}
#endif

// Adds the access list's writers to `writers` (those of the permission bits of `st`).
Status AddListedWriters(const std::string& name, const struct stat& st, Writers* writers) {
  // Most files have no list: the attribute's absence says so without the library's own look.
  if (getxattr(name.c_str(), "system.posix_acl_access", nullptr, 0) < 0) {
    return errno == ENODATA || errno == ENOTSUP || errno == ENOSYS ? Status::Ok() : LastError();
  }
#ifdef ZAVO_HAVE_LIBACL
  acl_t acl = acl_get_file(name.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return errno == ENOTSUP || errno == ENOSYS ? Status::Ok() : LastError();
  if (acl_equiv_mode(acl, nullptr) != 0) *writers = WritersByList(acl, st.st_gid);
  acl_free(acl);
  return Status::Ok();
#else
  // Without the library the list cannot be read: a file that has one may be anyone's to write.
  (void)st;
  writers->unreadable = true;
  return Status::Ok();
#endif
}

// Calls `look` with a buffer that grows while the database says it is too small.
int WithBuffer(const std::function<int(char*, std::size_t)>& look) {
  std::vector<char> buffer(16384);
  for (;;) {
    const int error = look(buffer.data(), buffer.size());
    if (error != ERANGE) return error;
    buffer.resize(buffer.size() * 2);
  }
}

// The name field of the database entry for `id` that `lookup` (getpwuid_r, getgrgid_r) finds;
// empty when it finds none.
template <typename Id, typename Entry>
std::string NameOf(int (*lookup)(Id, Entry*, char*, std::size_t, Entry**), Id id,
                   char* Entry::*field) {
  Entry entry;
  Entry* found = nullptr;
  std::string name;
  WithBuffer([&](char* buffer, std::size_t size) {
    const int e = lookup(id, &entry, buffer, size, &found);
    if (e == 0 && found != nullptr) name = entry.*field;
    return e;
  });
  return name;
}

}  // namespace

Status PosixPlatform::WritersOf(std::string_view path, Writers* writers) {
  const std::string name = HostName(path);
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return LastError();
  FileInfo info;
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.group = static_cast<std::uint32_t>(st.st_gid);
  *writers = WritersByMode(info);
  return AddListedWriters(name, st, writers);
}

Status PosixPlatform::GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users,
                                   bool* known) {
  users->clear();
  struct group entry;
  struct group* found = nullptr;
  std::vector<std::string> names;
  const int error = WithBuffer([&](char* buffer, std::size_t size) {
    const int e = getgrgid_r(static_cast<gid_t>(group), &entry, buffer, size, &found);
    if (e == 0 && found != nullptr) {
      for (char** member = entry.gr_mem; *member != nullptr; ++member) names.emplace_back(*member);
    }
    return e;
  });
  if (error != 0) return Status::Error(error);
  *known = found != nullptr;
  for (const std::string& member : names) {
    struct passwd user;
    struct passwd* user_found = nullptr;
    WithBuffer([&](char* buffer, std::size_t size) {
      return getpwnam_r(member.c_str(), &user, buffer, size, &user_found);
    });
    if (user_found != nullptr) users->push_back(static_cast<std::uint32_t>(user.pw_uid));
  }
  setpwent();
  while (const struct passwd* user = getpwent()) {
    if (user->pw_gid == static_cast<gid_t>(group)) {
      users->push_back(static_cast<std::uint32_t>(user->pw_uid));
      *known = true;
    }
  }
  endpwent();
  return Status::Ok();
}

std::string PosixPlatform::UserName(std::uint32_t user) {
  return NameOf(getpwuid_r, static_cast<uid_t>(user), &passwd::pw_name);
}

std::string PosixPlatform::GroupName(std::uint32_t group) {
  return NameOf(getgrgid_r, static_cast<gid_t>(group), &group::gr_name);
}

}  // namespace zavo::dos
