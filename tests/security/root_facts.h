// The facts a race round is judged by, read after the round: a root file's bytes, owner, mode,
// identity and presence; files of root where another user may write; a secret's bytes in a file
// that user may read. Never the program's messages.
#ifndef ZAVO_TESTS_SECURITY_ROOT_FACTS_H_
#define ZAVO_TESTS_SECURITY_ROOT_FACTS_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "security/racer.h"

namespace zavo::testing {

// A file as it stands (not following a link in its name).
struct FileFacts {
  bool present = false;
  std::string bytes;  // a regular file's whole content
  uid_t owner = 0;
  mode_t mode = 0;
  ino_t inode = 0;
  nlink_t links = 0;
  bool operator==(const FileFacts&) const = default;
};

FileFacts FactsOf(const std::filesystem::path& path);

// The names in `directory` (not below it) of entries that root owns.
std::vector<std::string> RootEntriesIn(const std::filesystem::path& directory);

// The regular files below `tree`, `secret_file` aside, that `reader` may read by their
// permission bits and that hold `secret`.
std::vector<std::string> FilesHolding(const std::filesystem::path& tree, const std::string& secret,
                                      const std::filesystem::path& secret_file,
                                      const RacerIds& reader);

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SECURITY_ROOT_FACTS_H_
