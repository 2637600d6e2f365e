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

// Measures the free space of the directory that holds `file` (a bare name: the current
// directory) into *free_bytes; when it is not known, the pre-flight check's line and a note, and
// kFinishRun.
session::Outcome MeasureFreeSpace(session::Run& run, std::string_view file,
                                  std::int64_t* free_bytes) {
  const dos::Status measured = run.platform().FreeSpace(text::DirectoryPart(file), free_bytes);
  if (measured.ok() && *free_bytes >= 0) return session::Outcome::kGoOn;
  const session::Outcome end =
      run.Fail(std::string(kErrorPrefix) + "problem checking free space on current drive.");
  if (!measured.ok()) NoteUnreadableFreeSpace(run, DirectoryOf(run, file), measured);
  return end;
}

// kGoOn when `free_bytes` in the directory of `file` hold `needed`; otherwise the pre-flight
// check's line, a note with the figures, and kFinishRun.
session::Outcome RefuseShortOfRoom(session::Run& run, std::string_view file, std::int64_t needed,
                                   std::int64_t free_bytes) {
  if (free_bytes >= needed) return session::Outcome::kGoOn;
  const session::Outcome end = run.Fail(
      std::string(kErrorPrefix) + "insufficent drive space for temporary log file. Nothing done.");
  NoteFreeSpace(run, DirectoryOf(run, file), needed, free_bytes);
  return end;
}

// The log's size as the text file it is read as (-1 when it cannot be measured).
std::int64_t MeasureLog(session::Run& run, const LogName& name) {
  dos::LineReader log(run.platform());
  run.Must(log.OpenRead(name.file.View()), dos::IoDirection::kOther, "open", name.shown.View());
  const std::int64_t size_bytes = log.TextFileLength();
  run.Must(log.Close(), dos::IoDirection::kOther, "close", name.shown.View());
  return size_bytes;
}

}  // namespace

session::Outcome CheckRoomBesideLog(session::Run& run, const LogFacts& facts) {
  const std::string target = LogOnOtherFileSystem(run.platform(), facts.name.file.View());
  if (target.empty()) return session::Outcome::kGoOn;
  return CheckRoomBeside(run, target, facts);
}

session::Outcome CheckRoomBeside(session::Run& run, std::string_view file, const LogFacts& facts) {
  std::int64_t free_bytes = 0;
  if (const session::Outcome measured = MeasureFreeSpace(run, file, &free_bytes);
      measured != session::Outcome::kGoOn) {
    return measured;
  }
  return RefuseShortOfRoom(run, file, NeededFreeBytes(facts), free_bytes);
}

LogCheck CheckLog(session::Run& run, const LogName& name) {
  LogCheck check;
  LogFacts& facts = check.facts;
  facts.name = name;
  facts.size_bytes = MeasureLog(run, name);
  if (facts.size_bytes == -1) {
    check.outcome = run.Fail(std::string(kErrorPrefix) + "could not access caller log \"" +
                             name.shown.Str() + "\". Nothing done.");
    return check;
  }
  // The current directory's free space is measured first, and compared after the size test.
  std::int64_t free_bytes = 0;
  check.outcome = MeasureFreeSpace(run, "", &free_bytes);
  if (check.outcome != session::Outcome::kGoOn) return check;
  facts.line_count = facts.size_bytes / kLogRecordSize;
  if (facts.line_count < 5) {
    check.outcome = run.Fail(std::string(kWarningPrefix) +
                             "caller log is too small to maintain. Nothing done.");
    return check;
  }
  check.outcome = RefuseShortOfRoom(run, "", NeededFreeBytes(facts), free_bytes);
  if (check.outcome != session::Outcome::kGoOn) return check;
  if (facts.size_bytes % kLogRecordSize != 0) {
    run.PrintLine(std::string(kWarningPrefix) + "log file appears out of sync (62 char per line).");
    facts.out_of_sync = true;
  }
  return check;
}

}  // namespace zavo::logops
