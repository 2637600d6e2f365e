// The second name of the replaced caller log, and the carry that a later run finishes.
#include "logops/replaced_log.h"

#include <cerrno>
#include <vector>

#include "logops/file_placement.h"

namespace zavo::logops {
namespace {

constexpr std::string_view kStem = "ZAVOREC.";

std::string_view DirectoryOf(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? std::string_view() : name.substr(0, separator + 1);
}

// The second name, beside `log_file`, that records `carried`.
std::string NameFor(std::string_view log_file, std::int64_t carried) {
  const std::string_view directory = DirectoryOf(log_file);
  return std::string(directory) + std::string(kStem) + std::to_string(carried) + "." +
         std::string(log_file.substr(directory.size()));
}

// The offset that the entry `entry` records for the log named `log_name`; -1 for another entry.
std::int64_t CarriedOf(std::string_view entry, std::string_view log_name) {
  if (!entry.starts_with(kStem)) return -1;
  entry.remove_prefix(kStem.size());
  const std::size_t dot = entry.find('.');
  if (dot == 0 || dot == std::string_view::npos || entry.substr(dot + 1) != log_name || dot > 18) {
    return -1;
  }
  std::int64_t carried = 0;
  for (const char c : entry.substr(0, dot)) {
    if (c < '0' || c > '9') return -1;
    carried = carried * 10 + (c - '0');
  }
  return carried;
}

// Carries the rest of the earlier run's file `name` (from `carried`) onto the log `log_file`.
void FinishOne(session::Run& run, std::string name, std::int64_t carried, std::string_view log_file,
               std::string_view shown) {
  dos::Platform& platform = run.platform();
  dos::FileInfo kept;
  dos::FileInfo log;
  std::string target;
  if (!platform.StatPath(name, &kept).ok() || !platform.StatPath(log_file, &log).ok() ||
      !platform.ResolveLinks(name, &target).ok()) {
    return;
  }
  // Only what a run left: the old log itself, under its own name, with the log's owner; a link
  // that another user planted to some other file is neither read nor removed.
  if (target != name || kept.kind != dos::FileKind::kRegular || kept.owner != log.owner) return;
  if (SameFile(kept, log)) {
    // That run ended between the second name and the rename: nothing to carry.
    DropReplacedLog(platform, &name);
    return;
  }
  dos::FileId old_log = -1;
  run.Must(platform.Open(name, dos::OpenMode::kRead, &old_log), dos::IoDirection::kOther, "open",
           name);
  run.HoldHandle(old_log);
  bool writer = false;
  run.Must(platform.FindWriters(old_log, &writer), dos::IoDirection::kOther, "look for writers of",
           name);
  CarryOverAppended(run, old_log, &carried, log_file, !writer, -1);
  run.CloseHeldHandle(old_log);
  std::string line = "Note: records left in \"" + name +
                     "\" by an earlier run that ended early were carried onto caller log \"" +
                     std::string(shown) + "\"";
  if (writer) {
    NoteCarried(run, &name, carried);
    line += "; a program still writes it, so it is kept for the next run";
  } else {
    DropReplacedLog(platform, &name);
  }
  run.PrintLine(line + ".");
}

}  // namespace

void KeepReplacedLog(dos::Platform& platform, std::string_view log_file, std::int64_t carried,
                     std::string* name) {
  *name = NameFor(log_file, carried);
  if (!platform.Link(log_file, *name).ok()) name->clear();
}

void NoteCarried(session::Run& run, std::string* name, std::int64_t carried) {
  if (name->empty()) return;
  const std::string log_file = name->substr(DirectoryOf(*name).size());
  const std::size_t dot = log_file.find('.', kStem.size());
  const std::string moved =
      NameFor(std::string(DirectoryOf(*name)) + log_file.substr(dot + 1), carried);
  if (moved == *name) return;
  run.Must(run.platform().Rename(*name, moved, dos::RenameMode::kNoReplace),
           dos::IoDirection::kOther, "rename", *name);
  *name = moved;
}

void DropReplacedLog(dos::Platform& platform, std::string* name) {
  if (name->empty()) return;
  (void)platform.Remove(*name);
  name->clear();
}

void FinishEarlierCarry(session::Run& run, std::string_view file, std::string_view shown) {
  dos::Platform& platform = run.platform();
  std::string log_file;
  if (!platform.ResolveLinks(file, &log_file).ok()) return;
  const std::string_view directory = DirectoryOf(log_file);
  std::vector<std::string> names;
  if (!platform.ListNames(directory, &names).ok()) return;
  const std::string_view log_name = std::string_view(log_file).substr(directory.size());
  for (const std::string& entry : names) {
    const std::int64_t carried = CarriedOf(entry, log_name);
    if (carried >= 0) FinishOne(run, std::string(directory) + entry, carried, log_file, shown);
  }
}

}  // namespace zavo::logops
