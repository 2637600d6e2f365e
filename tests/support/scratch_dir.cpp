/*
 * Gives a test a directory of its own under the system's temporary directory and handles the files
 * in it. The constructor claims a fresh directory, the members work on names below it, and the
 * destructor removes the tree. The free functions take full paths, and the class reads and writes
 * through two of them. Set-up and file access throw on failure, while the destructors swallow
 * errors, because an exception leaving a destructor ends the process.
 */
#include "support/scratch_dir.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zavo::testing {

ScratchDir::ScratchDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // A name already taken makes create_directory return false without an error, so the loop draws
  // another number and never adopts a directory it did not make. After 100 failures path_ is still
  // empty and the constructor throws.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("zavo-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Give back write permission that a test took away, so everything can go (on Windows a
  // read-only file cannot be deleted either). A link is left alone: that would change its target.
  const auto writable = [&ignored](const fs::path& path) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  };
  // The loop is written out because a range-for would advance with the throwing ++. A directory
  // gets its permissions back before increment() descends into it.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) writable(it->path());
  }
  writable(path_);
  fs::remove_all(path_, ignored);
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  WriteFile(file, bytes);
}

std::string ScratchDir::Read(std::string_view name) const { return ReadFile(path_ / name); }

bool ScratchDir::Exists(std::string_view name) const {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name, ignored));
}

void MakeReadOnly(const std::filesystem::path& path) {
  using std::filesystem::perms;
  // Without an option the call replaces the permissions, so execute bits go as well and mode 0444
  // remains.
  std::filesystem::permissions(path, perms::owner_read | perms::group_read | perms::others_read);
}

bool MakeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
#ifdef _WIN32
  return !error;
#else
  // Links are expected to work here, so a failure is an error and not a reason to skip.
  if (error) {
    throw std::runtime_error("cannot make the link " + link.string() + ": " + error.message());
  }
  return true;
#endif
}

void ScratchDir::Empty() const {
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    std::filesystem::remove_all(entry.path());
  }
}

CurrentDirectory::CurrentDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  // The old directory is already stored when this runs. If it throws, the destructor does not run,
  // and nothing needs restoring.
  std::filesystem::current_path(directory);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  // An empty file inserts no characters and sets the fail bit of content, but str() still returns
  // the empty string.
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // Binary mode keeps Windows from turning "\n" into CR LF, so the file holds exactly the given
  // bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::map<std::string, std::string> FilesIn(const std::filesystem::path& directory) {
  std::map<std::string, std::string> files;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so a test could not compare the list unsorted.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zavo::testing
