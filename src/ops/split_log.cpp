// The split operation: the log copied into two files, cut at the first separator after its
// middle; the log itself is only read, once. Both halves are written to new files of the run's
// own beside the split files and take the split files' names only when the whole log has been
// read: a refusal or a failure before that leaves older split files as they were.
#include "ops/split_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "log/cut_pass.h"
#include "log/log_line.h"
#include "log/log_name.h"
#include "log/log_refusals.h"
#include "log/progress.h"
#include "replace/file_placement.h"
#include "replace/log_rewrite.h"
#include "runtime/line_end_scan.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"
#include "session/messages.h"
#include "text/string_helpers.h"
#include "text/upper_case.h"

namespace zavo::logops {
namespace {

// A split file's names, formed from the log's: as shown, from the upper-cased log name like
// every name in a message; and as asked of the file system, with the log's directories as
// typed, so that they are looked up as typed first. The file's own name stays as formed
// ("CALLER.1").
LogName FormSplitFileName(const LogName& log, std::string_view extension) {
  LogName name;
  name.shown = text::ReplaceExtension(log.shown, extension);
  const std::string_view typed = log.file.View();
  const std::string_view upper = log.shown.View();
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

// What the look at a split file's name before the split finds: the file it denotes (its links
// followed), if any, and why that name could not take its half, as making it afresh would find:
// a directory holds the name, or a read-only file that may not be removed. The name is the
// user's, so the look finds it in any letter case; one look serves both checks below.
struct SplitFileFacts {
  bool present = false;
  dos::FileInfo followed;
  dos::Status replaceable = dos::Status::Ok();
};

SplitFileFacts LookAtSplitFile(dos::Platform& platform, std::string_view file) {
  SplitFileFacts facts;
  dos::FileInfo info;
  if (!platform.StatLink(file, &info).ok()) return facts;  // nothing there
  if (info.kind == dos::FileKind::kRegular && !info.owner_writable) {
    facts.replaceable = dos::Status::Error(EEXIST);
  } else if (info.kind == dos::FileKind::kLink && !platform.StatPath(file, &info).ok()) {
    return facts;  // a link to nothing: it neither clashes nor stands in the way
  }
  facts.present = true;
  facts.followed = info;
  if (facts.replaceable.ok() && info.kind == dos::FileKind::kDirectory) {
    facts.replaceable = dos::Status::Error(EISDIR);
  }
  return facts;
}

// The files this run made for the split: removed again unless the split is complete, so that a
// refused or failed split (a full disk, a file that could not be created) leaves no file
// behind. Only a file that is still the one the run made is removed. Declared before the
// channels on the files, so that they are closed first (Windows removes no open file).
class MadeFiles {
 public:
  explicit MadeFiles(dos::Platform& platform) : platform_(platform) {}
  MadeFiles(const MadeFiles&) = delete;
  MadeFiles& operator=(const MadeFiles&) = delete;
  ~MadeFiles() {
    for (const Made& made : made_) {
      if (StillMade(made)) (void)platform_.Remove(made.file);
    }
  }

  // Records the file `file` that `channel` has just created exclusively (by its name where its
  // handle cannot be described).
  void Add(std::string_view file, const dos::LineWriter& channel) {
    Made made{std::string(file), {}};
    if (platform_.StatHandle(channel.handle(), &made.info).ok() ||
        platform_.StatPath(file, &made.info).ok()) {
      made_.push_back(made);
    }
  }
  // Whether `file` still denotes the file the run made under it.
  bool StillMade(std::string_view file) const {
    return std::any_of(made_.begin(), made_.end(),
                       [&](const Made& made) { return made.file == file && StillMade(made); });
  }
  // The split is complete: the files stay.
  void Keep() { made_.clear(); }

 private:
  struct Made {
    std::string file;
    dos::FileInfo info;
  };
  bool StillMade(const Made& made) const {
    dos::FileInfo now;
    return platform_.StatPath(made.file, &now).ok() && SameFile(now, made.info);
  }
  dos::Platform& platform_;
  std::vector<Made> made_;
};

// One split file: its name, and the new file of the run's own beside it that its half is
// written to until the whole log has been read: ZAVOnnnn.SP1 or .SP2, the first free number.
struct SplitFile {
  LogName name;
  Text shown_in_create_failure;  // the name the error shows when the file cannot be made
  std::string staged_file;       // the staged file as asked of the file system
  std::string staged_shown;      // as messages show it
  SplitFileFacts facts;          // what its name held when the split started
};

// Refuses the split when a split file name denotes the log itself (by device and inode, so
// that letter case and links cannot hide it): creating that file would empty the log before
// it has been read. A name that does not exist cannot clash.
session::Outcome RefuseSplitOverLog(session::Run& run, const LogName& log_name,
                                    std::initializer_list<const SplitFile*> splits) {
  dos::FileInfo log;
  run.Must(run.platform().StatPath(log_name.file.View(), &log), dos::IoDirection::kOther, "stat",
           log_name.shown.View());
  for (const SplitFile* split : splits) {
    if (!split->facts.present || !SameFile(split->facts.followed, log)) continue;
    return run.Fail(std::string(session::kErrorPrefix) + "split file \"" + split->name.shown.Str() +
                    "\" would overwrite the caller log. Nothing done.");
  }
  return session::Outcome::kGoOn;
}

constexpr int kStagingNames = 10000;

// Creates the file that `split`'s half is written to, exclusively, under the first free name.
dos::Status CreateStagedFile(dos::LineWriter& out, SplitFile& split, char half) {
  const std::string_view directory = text::DirectoryPart(split.name.file.View());
  for (int number = 0; number < kStagingNames; ++number) {
    const std::string digits = std::to_string(number);
    const std::string file = "ZAVO" + std::string(4 - digits.size(), '0') + digits + ".SP" + half;
    split.staged_file = std::string(directory) + file;
    split.staged_shown = std::string(text::DirectoryPart(split.name.shown.View())) + file;
    const dos::Status s = out.CreateNew(split.staged_file);
    if (s.host_error() != EEXIST) return s;
  }
  return dos::Status::Error(EEXIST);
}

// Makes the file for `split`'s half (`half` '1' or '2') into `out`, recorded in `made`, with the
// log's access (`log_info`): no file of callers' data is more open than the log.
session::Outcome MakeSplitFile(session::Run& run, MadeFiles& made, dos::LineWriter& out,
                               SplitFile& split, char half, const dos::FileInfo& log_info) {
  dos::Status s = split.facts.replaceable;
  if (s.ok()) s = CreateStagedFile(out, split, half);
  if (!s.ok()) {
    return FailCreatingOutputFile(run, split.shown_in_create_failure.View(), split.name.file.View(),
                                  s);
  }
  made.Add(split.staged_file, out);
  (void)GiveLogAccess(run, out.handle(), split.staged_file, log_info);
  return session::Outcome::kGoOn;
}

// Where a last record that the pass held back (another program may still be writing it) holds
// a Ctrl-Z with text after it, as a look at the whole log finds it: its offset, else -1.
std::int64_t TextAfterMarkHeldBack(const LogSnapshot& snapshot) {
  const std::int64_t end_start =
      snapshot.info.size - static_cast<std::int64_t>(snapshot.end.size());
  if (snapshot.carry_from >= snapshot.info.size || snapshot.carry_from < end_start) return -1;
  const std::string_view held =
      std::string_view(snapshot.end)
          .substr(static_cast<std::size_t>(snapshot.carry_from - end_start));
  const std::size_t mark = held.find(static_cast<char>(dos::kEndOfFileMark));
  if (mark == std::string_view::npos || dos::OnlyEndOfFileMarks(held.substr(mark))) return -1;
  return snapshot.carry_from + static_cast<std::int64_t>(mark);
}

// Puts both halves in place once the whole log has been read: each staged file, still the one
// the run wrote, is renamed over its split file, the first one first. Until then older split
// files stay as they were; a run that ends between the two renames leaves each split file
// whole, the first new and the second old.
session::Outcome PutInPlace(session::Run& run, const MadeFiles& made,
                            std::initializer_list<const SplitFile*> splits) {
  for (const SplitFile* split : splits) {
    if (made.StillMade(split->staged_file)) continue;
    return Refuse(run, "temporary file \"" + split->staged_shown +
                           "\" was replaced by another program before it was put in place.");
  }
  for (const SplitFile* split : splits) {
    run.Must(run.platform().Rename(split->staged_file, split->name.file.View(),
                                   dos::RenameMode::kReplace),
             dos::IoDirection::kOther, "rename",
             split->staged_shown + " to " + split->name.shown.Str());
  }
  return session::Outcome::kGoOn;
}

// Where the split falls: `first_line_of_second` is 0 when no separator follows the middle. The
// note is built by appending: GCC 12 misreads a chain of concatenations here as an overlapping
// copy.
void ReportDryRunSplit(session::Run& run, const Text& first_shown, const Text& second_shown,
                       std::int64_t lines, std::int64_t first_line_of_second) {
  std::string note;
  if (first_line_of_second == 0) {
    note.append("no separator line after the middle: \"").append(first_shown.View());
    note.append("\" would hold all ").append(std::to_string(lines)).append(" lines, \"");
    note.append(second_shown.View()).append("\" none.");
  } else {
    note.append("\"").append(first_shown.View()).append("\" would hold lines 1 to ");
    note.append(std::to_string(first_line_of_second - 1)).append(", \"");
    note.append(second_shown.View()).append("\" lines ");
    note.append(std::to_string(first_line_of_second)).append(" to ");
    note.append(std::to_string(lines)).append(", from the separator line after the middle.");
  }
  run.PrintDryRunNote(note);
}

// The pass: the lines go to the first file up to the first line after the middle that holds
// the separator, which starts the second file. Writes name the split files as today's messages do.
class SplitPass final : public CutPass<SplitPass> {
 public:
  SplitPass(session::Run& run, std::int64_t split_half, dos::LineWriter& first,
            const SplitFile& first_file, dos::LineWriter& second, const SplitFile& second_file)
      : run_(run),
        split_half_(split_half),
        first_(first),
        first_file_(first_file),
        second_(second),
        second_file_(second_file) {}

 private:
  friend CutPass<SplitPass>;
  bool StartsSecond(std::string_view line, std::int64_t) {
    return line.find(separator_.View()) != std::string_view::npos;
  }
  std::int64_t FirstCandidate() const { return split_half_ + 1; }
  void WriteFirst(std::string_view lines, bool as_line) {
    Write(first_, first_file_, lines, as_line);
  }
  void WriteSecond(std::string_view lines, bool as_line) {
    Write(second_, second_file_, lines, as_line);
  }
  void Write(dos::LineWriter& out, const SplitFile& file, std::string_view lines, bool as_line) {
    run_.Must(as_line ? out.WriteLine(lines) : out.WriteLines(lines), dos::IoDirection::kWrite,
              "write", file.name.shown.View());
  }

  session::Run& run_;
  const std::int64_t split_half_;
  dos::LineWriter& first_;
  const SplitFile& first_file_;
  dos::LineWriter& second_;
  const SplitFile& second_file_;
  const Text separator_ = SeparatorLine();
};

// The files of one split: the log, and the files the two halves are written to, with the
// record of what the run made (declared first, so that the channels are closed before it
// removes anything).
struct SplitChannels {
  explicit SplitChannels(dos::Platform& platform)
      : made(platform), source(platform), first(platform), second(platform) {}
  MadeFiles made;
  dos::LineReader source;
  dos::LineWriter first;
  dos::LineWriter second;
  LogSnapshot snapshot;  // the log as it was opened
};

// Opens the log and makes the two halves' files, in the order and with the messages of opening
// the log with the first split file and then creating the second.
session::Outcome OpenSplit(session::Run& run, const LogFacts& log, SplitChannels& c,
                           SplitFile& first_file, SplitFile& second_file) {
  using session::Outcome;
  const Text& shown = log.name.shown;
  if (!c.source.OpenRead(log.name.file.View()).ok()) {
    return run.Fail(std::string(session::kErrorPrefix) + "could not open caller log \"" +
                    shown.Str() + "\".");
  }
  run.Must(run.platform().StatHandle(c.source.handle(), &c.snapshot.info), dos::IoDirection::kOther,
           "stat", shown.View());
  if (const Outcome made = MakeSplitFile(run, c.made, c.first, first_file, '1', c.snapshot.info);
      made != Outcome::kGoOn) {
    return made;
  }
  // A record still being written at the end is not split: it stays in the log only, as what
  // arrives later does, so that the split files are the start of the log.
  HoldBackUnterminatedRecord(run, c.source, shown.View(), &c.snapshot);
  return MakeSplitFile(run, c.made, c.second, second_file, '2', c.snapshot.info);
}

// After the pass: refuses a log with text after an end-of-file mark, closes the files and puts
// the halves in place.
session::Outcome EndSplit(session::Run& run, std::string_view shown, SplitChannels& c,
                          const SplitFile& first_file, const SplitFile& second_file) {
  using dos::IoDirection;
  using session::Outcome;
  if (const Outcome refused = RefuseTextAfterEndMark(run, c.source, shown);
      refused != Outcome::kGoOn) {
    return refused;
  }
  if (const std::int64_t mark = TextAfterMarkHeldBack(c.snapshot); mark >= 0) {
    return RefuseTextAfterEndMarkAt(run, shown, mark);
  }
  run.Must(c.first.Close(), IoDirection::kWrite, "close", first_file.name.shown.View());
  run.Must(c.second.Close(), IoDirection::kWrite, "close", second_file.name.shown.View());
  run.Must(c.source.Close(), IoDirection::kOther, "close", shown);
  if (const Outcome placed = PutInPlace(run, c.made, {&first_file, &second_file});
      placed != Outcome::kGoOn) {
    return placed;
  }
  c.made.Keep();
  return Outcome::kGoOn;
}

}  // namespace

session::Outcome SplitLog(session::Run& run, const Workspace& workspace, const LogFacts& log) {
  using session::Outcome;
  const Text& shown = log.name.shown;
  run.PrintLine("Split log into two semi-equal files...");
  if (text::ReplacedExtensionSize(shown, "1") > Text::kCapacity) {
    return RefuseLongName(run, "split file name", Text::kCapacity);
  }
  SplitFile first_file{FormSplitFileName(log.name, "1"), {}, {}, {}, {}};
  SplitFile second_file{FormSplitFileName(log.name, "2"), {}, {}, {}, {}};
  // Shown as the messages of opening the log with the first file showed it, upper-cased.
  first_file.shown_in_create_failure = text::UpperText(first_file.name.file);
  second_file.shown_in_create_failure = second_file.name.shown;
  for (SplitFile* split : {&first_file, &second_file}) {
    split->facts = LookAtSplitFile(run.platform(), split->name.file.View());
  }
  if (const Outcome refused = RefuseSplitOverLog(run, log.name, {&first_file, &second_file});
      refused != Outcome::kGoOn) {
    return refused;
  }
  // The split files need the room the temporary file needs, in their own directory; the check
  // of the log has just found that room in the current directory.
  if (!text::DirectoryPart(first_file.name.file.View()).empty()) {
    if (const Outcome refused = CheckRoomBeside(run, first_file.name.file.View(), log);
        refused != Outcome::kGoOn) {
      return refused;
    }
  }
  SplitChannels c(run.platform());
  if (const Outcome opened = OpenSplit(run, log, c, first_file, second_file);
      opened != Outcome::kGoOn) {
    return opened;
  }
  Progress progress(run);
  progress.Start();
  SplitPass pass(run, log.line_count / 2, c.first, first_file, c.second, second_file);
  pass.Run(run, c.source, progress, shown.View());
  if (ReadOnOverCompleteRecord(run, workspace, log, c.source, &c.snapshot)) {
    pass.Run(run, c.source, progress, shown.View());
  }
  if (const Outcome ended = EndSplit(run, shown.View(), c, first_file, second_file);
      ended != Outcome::kGoOn) {
    return ended;
  }
  run.PrintLine(" Done.");
  ReportDryRunSplit(run, first_file.name.shown, second_file.name.shown, pass.lines_read(),
                    pass.first_line_of_second());
  return Outcome::kGoOn;
}

}  // namespace zavo::logops
