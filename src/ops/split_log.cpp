// The split operation: the log copied into two files, cut at the first separator after its
// middle; the log itself is only read.
#include "ops/split_log.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "log/line_pass.h"
#include "log/log_line.h"
#include "log/log_refusals.h"
#include "log/notes.h"
#include "log/progress.h"
#include "replace/file_placement.h"
#include "replace/log_rewrite.h"
#include "runtime/file_queries.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"
#include "session/messages.h"
#include "text/string_helpers.h"

namespace zavo::logops {
namespace {

// A split file's name: as shown, formed from the upper-cased log path like every name in a
// message; and as asked of the file system, with the log's directories as typed, so that they
// are looked up as typed first. The file's own name stays as formed ("CALLER.1").
struct SplitFileName {
  Text shown;
  Text file;
};

SplitFileName FormSplitFileName(const LogFacts& log, std::string_view extension) {
  SplitFileName name;
  name.shown = text::ReplaceExtension(log.path, extension);
  const std::string_view typed = log.file.View();
  const std::string_view upper = log.path.View();
  const std::size_t separator = typed.find_last_of("/\\");
  const std::size_t directories = separator == std::string_view::npos ? 0 : separator + 1;
  std::size_t same = 0;
  while (same < directories && same < name.shown.Size() && name.shown[same] == upper[same]) {
    ++same;
  }
  name.file = typed.substr(0, same);
  name.file.Append(name.shown.View().substr(same));
  return name;
}

// Refuses the split when a split file name denotes the log itself (by device and inode, so
// that letter case and links cannot hide it): creating that file would empty the log before
// it has been read. A name that does not exist cannot clash.
session::Outcome RefuseSplitOverLog(session::Run& run, const LogFacts& log_facts,
                                    const SplitFileName& first, const SplitFileName& second) {
  dos::FileInfo log;
  run.Must(run.platform().StatPath(log_facts.file.View(), &log), dos::IoDirection::kOther, "stat",
           log_facts.path.View());
  for (const SplitFileName* name : {&first, &second}) {
    dos::FileInfo split;
    if (!run.platform().StatPath(name->file.View(), &split).ok()) continue;
    if (!SameFile(split, log)) continue;
    return run.Fail(std::string(session::kErrorPrefix) + "split file \"" + name->shown.Str() +
                    "\" would overwrite the caller log. Nothing done.");
  }
  return session::Outcome::kGoOn;
}

// The split files this run made: removed again unless the split is complete, so that a failed
// split (a full disk, a file that could not be created) leaves no partial file behind. Only a
// file that is still the one the run made is removed. Declared before the channels on the
// files, so that they are closed first (Windows removes no open file).
class MadeFiles {
 public:
  explicit MadeFiles(dos::Platform& platform) : platform_(platform) {}
  MadeFiles(const MadeFiles&) = delete;
  MadeFiles& operator=(const MadeFiles&) = delete;
  ~MadeFiles() {
    for (const Made& made : made_) {
      dos::FileInfo now;
      if (platform_.StatPath(made.name, &now).ok() && SameFile(now, made.info)) {
        (void)platform_.Remove(made.name);
      }
    }
  }

  // Records the file `name` that `channel` has just created.
  void Add(std::string_view name, const dos::LineWriter& channel) {
    Made made{std::string(name), {}};
    if (platform_.StatHandle(channel.handle(), &made.info).ok()) made_.push_back(made);
  }
  // The split is complete: the files stay.
  void Keep() { made_.clear(); }

 private:
  struct Made {
    std::string name;
    dos::FileInfo info;
  };
  dos::Platform& platform_;
  std::vector<Made> made_;
};

// The split files need one and a half times the log's size where they are written, as the
// temporary file does in the current directory; refused (kFinishRun) when it is not free there.
session::Outcome RefuseWithoutRoom(session::Run& run, const LogFacts& log,
                                   const SplitFileName& first) {
  const std::string_view file = first.file.View();
  const std::size_t separator = file.find_last_of("/\\");
  const std::string_view directory =
      separator == std::string_view::npos ? std::string_view() : file.substr(0, separator + 1);
  std::int64_t free_bytes = 0;
  const dos::Status measured = run.platform().FreeSpace(directory, &free_bytes);
  if (!measured.ok()) {
    const session::Outcome end = run.Fail(std::string(session::kErrorPrefix) +
                                          "problem checking free space on current drive.");
    NoteUnreadableFreeSpace(run, DirectoryOf(run, file), measured);
    return end;
  }
  const std::int64_t needed = log.size_bytes + log.size_bytes / 2;
  if (free_bytes >= needed) return session::Outcome::kGoOn;
  const session::Outcome end =
      run.Fail(std::string(session::kErrorPrefix) +
               "insufficent drive space for temporary log file. Nothing done.");
  NoteFreeSpace(run, DirectoryOf(run, file), needed, free_bytes);
  return end;
}

// Where the split falls: `first_line_of_second` is 0 when no separator follows the middle. The
// note is built by appending: GCC 12 misreads a chain of concatenations here as an overlapping
// copy.
void ReportDryRunSplit(session::Run& run, const Text& first_name, const Text& second_name,
                       std::int64_t lines, std::int64_t first_line_of_second) {
  std::string note;
  if (first_line_of_second == 0) {
    note.append("no separator line after the middle: \"").append(first_name.View());
    note.append("\" would hold all ").append(std::to_string(lines)).append(" lines, \"");
    note.append(second_name.View()).append("\" none.");
  } else {
    note.append("\"").append(first_name.View()).append("\" would hold lines 1 to ");
    note.append(std::to_string(first_line_of_second - 1)).append(", \"");
    note.append(second_name.View()).append("\" lines ");
    note.append(std::to_string(first_line_of_second)).append(" to ");
    note.append(std::to_string(lines)).append(", from the separator line after the middle.");
  }
  run.PrintDryRunNote(note);
}

}  // namespace

session::Outcome SplitLog(session::Run& run, const Workspace& workspace, const LogFacts& log) {
  using dos::IoDirection;
  using session::Outcome;
  const Text& path = log.path;
  run.PrintLine("Split log into two semi-equal files...");
  const std::int64_t split_half = log.line_count / 2;
  if (text::ReplacedExtensionSize(path, "1") > Text::kCapacity) {
    return RefuseLongName(run, "split file name", Text::kCapacity);
  }
  const SplitFileName first_name = FormSplitFileName(log, "1");
  const SplitFileName second_name = FormSplitFileName(log, "2");
  const Text separator = SeparatorLine();
  if (const Outcome refused = RefuseSplitOverLog(run, log, first_name, second_name);
      refused != Outcome::kGoOn) {
    return refused;
  }
  // Checked before the split files are created, so that a refusal leaves older ones as they were.
  std::int64_t text_after_mark = -1;
  run.Must(dos::FindTextAfterEndMarkInFile(run.platform(), log.file.View(), &text_after_mark),
           IoDirection::kRead, "read", path.View());
  if (text_after_mark >= 0) return RefuseTextAfterEndMarkAt(run, path.View(), text_after_mark);
  if (const Outcome refused = RefuseWithoutRoom(run, log, first_name); refused != Outcome::kGoOn) {
    return refused;
  }

  MadeFiles made(run.platform());
  dos::LineReader source(run.platform());
  dos::LineWriter first(run.platform());
  dos::LineWriter second(run.platform());
  dos::FileInfo log_at_start;
  if (const Outcome opened =
          OpenLogPair(run, log, first_name.file.View(), source, first, &log_at_start);
      opened != Outcome::kGoOn) {
    return opened;
  }
  // A record still being written at the end is not split: it stays in the log only, as what
  // arrives later does, so that the split files are the start of the log.
  LogSnapshot snapshot;
  snapshot.info = log_at_start;
  HoldBackUnterminatedRecord(run, source, path.View(), &snapshot);
  made.Add(first_name.file.View(), first);
  if (const dos::Status created = second.CreateFresh(second_name.file.View()); !created.ok()) {
    return FailCreatingOutputFile(run, second_name.shown.View(), second_name.file.View(), created);
  }
  made.Add(second_name.file.View(), second);
  // The split files hold the log's calls: they are no more open than the log.
  (void)GiveLogAccess(run, first.handle(), first_name.file.View(), log_at_start);
  (void)GiveLogAccess(run, second.handle(), second_name.file.View(), log_at_start);

  Progress progress(run);
  progress.Start();
  std::int64_t lines_read = 0;
  bool switched_to_second = false;
  // The second file starts at the first line after the middle that holds the separator.
  const auto starts_second = [&](std::string_view line, std::int64_t number) {
    return number > split_half && line.find(separator.View()) != std::string_view::npos;
  };
  std::int64_t first_line_of_second = 0;
  PassStep step;
  const auto split_lines = [&] {
    while (ReadNextStep(run, source, progress, step, path.View())) {
      if (step.records.empty()) {
        ++lines_read;
        if (!switched_to_second && starts_second(step.line, lines_read)) {
          switched_to_second = true;
          first_line_of_second = lines_read;
        }
        dos::LineWriter& out = switched_to_second ? second : first;
        run.Must(out.WriteLine(step.line), IoDirection::kWrite, "write",
                 switched_to_second ? second_name.shown.View() : first_name.shown.View());
        continue;
      }
      const std::int64_t count = step.RecordCount();
      std::int64_t for_first = switched_to_second ? 0 : count;
      for (std::int64_t k = std::max<std::int64_t>(0, split_half - lines_read);
           !switched_to_second && k < count; ++k) {
        if (starts_second(step.Record(k), lines_read + k + 1)) {
          switched_to_second = true;
          for_first = k;
          first_line_of_second = lines_read + k + 1;
        }
      }
      lines_read += count;
      const std::size_t cut = static_cast<std::size_t>(for_first * kLogRecordSize);
      if (cut > 0) {
        run.Must(first.WriteLines(step.records.substr(0, cut)), IoDirection::kWrite, "write",
                 first_name.shown.View());
      }
      if (cut < step.records.size()) {
        run.Must(second.WriteLines(step.records.substr(cut)), IoDirection::kWrite, "write",
                 second_name.shown.View());
      }
    }
  };
  split_lines();
  if (ReadOnOverCompleteRecord(run, workspace, log, source, &snapshot)) split_lines();

  run.Must(first.Close(), IoDirection::kWrite, "close", first_name.shown.View());
  run.Must(second.Close(), IoDirection::kWrite, "close", second_name.shown.View());
  run.Must(source.Close(), IoDirection::kOther, "close", path.View());
  made.Keep();
  run.PrintLine(" Done.");
  ReportDryRunSplit(run, first_name.shown, second_name.shown, lines_read, first_line_of_second);
  return Outcome::kGoOn;
}

}  // namespace zavo::logops
