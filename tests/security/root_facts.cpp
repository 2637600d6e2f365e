// Facts of files after a race round. A racer may turn any name of its own into a link at any
// time, so a file is opened without following one and judged through that handle alone.
#include "security/root_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

bool MayRead(const struct stat& st, const RacerIds& reader) {
  if (st.st_uid == reader.user) return (st.st_mode & S_IRUSR) != 0;
  if (st.st_gid == reader.group || st.st_gid == reader.supplementary) {
    return (st.st_mode & S_IRGRP) != 0;
  }
  return (st.st_mode & S_IROTH) != 0;
}

// The file under `path` itself: its status into *st, and its bytes into *bytes when it is a
// regular file. False when there is none (a link is looked at with lstat, its target never).
bool Look(const fs::path& path, struct stat* st, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return lstat(path.c_str(), st) == 0;
  bool read_whole = fstat(fd, st) == 0;
  if (read_whole && S_ISREG(st->st_mode)) {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes->append(buffer, n);
    read_whole = n == 0;
  }
  close(fd);
  return read_whole;
}

}  // namespace

FileFacts FactsOf(const fs::path& path) {
  FileFacts facts;
  struct stat st {};
  if (!Look(path, &st, &facts.bytes)) return FileFacts{};
  facts.present = true;
  facts.owner = st.st_uid;
  facts.mode = st.st_mode;
  facts.inode = st.st_ino;
  facts.links = st.st_nlink;
  return facts;
}

std::vector<std::string> RootEntriesIn(const fs::path& directory) {
  std::vector<std::string> found;
  for (const std::string& name : NamesIn(directory)) {
    struct stat st {};
    if (lstat((directory / name).c_str(), &st) == 0 && st.st_uid == 0) found.push_back(name);
  }
  return found;
}

std::vector<std::string> FilesHolding(const fs::path& tree, const std::string& secret,
                                      const fs::path& secret_file, const RacerIds& reader) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(tree, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    struct stat st {};
    std::string bytes;
    if (it->path() != secret_file && Look(it->path(), &st, &bytes) && MayRead(st, reader) &&
        bytes.find(secret) != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

}  // namespace zavo::testing
