// The pre-flight check: the log can be measured, holds five lines, and fits one and a half times
// into the free space of the current directory.
#include "log/check_log.h"

#include <string>

#include "log/log_line.h"
#include "log/notes.h"
#include "runtime/line_reader.h"
#include "session/messages.h"
#include "text/string_helpers.h"

namespace zavo::logops {

using session::kErrorPrefix;
using session::kWarningPrefix;

namespace {

// The room a rewrite needs for its copy of the log: one and a half times the log's size.
std::int64_t NeededFreeBytes(const LogFacts& facts) {
  return facts.size_bytes / 2 + facts.size_bytes;
}

// The file the log finally names (a link's target), when its directory lies on another file
// system than the current directory; empty when it does not or that cannot be told.
std::string LogOnOtherFileSystem(dos::Platform& platform, std::string_view file) {
  std::string target;
  if (!platform.ResolveLinks(file, &target).ok()) return {};
  const std::string directory(text::DirectoryPart(target));
  dos::FileInfo here;
  dos::FileInfo there;
  if (directory.empty() || !platform.StatPath(".", &here).ok() ||
      !platform.StatPath(directory, &there).ok() || here.device == there.device) {
    return {};
  }
  return target;
}

}  // namespace

session::Outcome CheckRoomBesideLog(session::Run& run, const LogFacts& facts) {
  const std::string target = LogOnOtherFileSystem(run.platform(), facts.name.file.View());
  if (target.empty()) return session::Outcome::kGoOn;
  return CheckRoomBeside(run, target, facts);
}

session::Outcome CheckRoomBeside(session::Run& run, std::string_view file, const LogFacts& facts) {
  std::int64_t free_bytes = 0;
  const dos::Status measured = run.platform().FreeSpace(text::DirectoryPart(file), &free_bytes);
  if (!measured.ok() || free_bytes < 0) {
    const session::Outcome end =
        run.Fail(std::string(kErrorPrefix) + "problem checking free space on current drive.");
    if (!measured.ok()) NoteUnreadableFreeSpace(run, DirectoryOf(run, file), measured);
    return end;
  }
  const std::int64_t needed = NeededFreeBytes(facts);
  if (free_bytes >= needed) return session::Outcome::kGoOn;
  const session::Outcome end = run.Fail(
      std::string(kErrorPrefix) + "insufficent drive space for temporary log file. Nothing done.");
  NoteFreeSpace(run, DirectoryOf(run, file), needed, free_bytes);
  return end;
}

LogCheck CheckLog(session::Run& run, const LogName& name) {
  LogCheck check;
  LogFacts& facts = check.facts;
  facts.name = name;
  const std::string_view shown = name.shown.View();

  dos::LineReader log(run.platform());
  run.Must(log.OpenRead(name.file.View()), dos::IoDirection::kOther, "open", shown);
  facts.size_bytes = log.TextFileLength();
  run.Must(log.Close(), dos::IoDirection::kOther, "close", shown);

  if (facts.size_bytes == -1) {
    check.outcome = run.Fail(std::string(kErrorPrefix) + "could not access caller log \"" +
                             name.shown.Str() + "\". Nothing done.");
    return check;
  }
  std::int64_t free_space_bytes = 0;
  const dos::Status measured = run.platform().FreeSpace("", &free_space_bytes);
  if (!measured.ok() || free_space_bytes < 0) {
    check.outcome =
        run.Fail(std::string(kErrorPrefix) + "problem checking free space on current drive.");
    if (!measured.ok()) NoteUnreadableFreeSpace(run, DirectoryOf(run, ""), measured);
    return check;
  }
  const std::int64_t needed_free_bytes = NeededFreeBytes(facts);
  facts.line_count = facts.size_bytes / kLogRecordSize;
  if (facts.line_count < 5) {
    check.outcome = run.Fail(std::string(kWarningPrefix) +
                             "caller log is too small to maintain. Nothing done.");
    return check;
  }
  if (free_space_bytes < needed_free_bytes) {
    check.outcome = run.Fail(std::string(kErrorPrefix) +
                             "insufficent drive space for temporary log file. Nothing done.");
    NoteFreeSpace(run, DirectoryOf(run, ""), needed_free_bytes, free_space_bytes);
    return check;
  }
  if (facts.size_bytes % kLogRecordSize != 0) {
    run.PrintLine("Warning: log file appears out of sync (62 char per line).");
    facts.out_of_sync = true;
  }
  return check;
}

}  // namespace zavo::logops
