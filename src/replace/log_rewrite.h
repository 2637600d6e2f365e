// LogRewrite: the one sequence by which an operation rewrites the caller log.
//
// Begin opens the log for reading and creates the temporary file that will replace it, with the
// log's access rights and compared with the log as it is written. Commit runs the operation's
// pass from source() into target(), checks that the pass did not stop at an end-of-file
// mark with text after it, seals the temporary file, closes the log, replaces it and turns the
// outcome of the replacement into the operation's lines, once for every operation. A new
// rewriting operation supplies only its pass (and, like /MOVE, a file it puts in place first).
//
// The log may grow meanwhile: another program appends its records at the end. The pass reads
// only what was there at Begin, and an unterminated last record is held back from it, since its
// writer may still be writing it. What was appended is carried onto the new log whole: before
// the new file takes the log's name where it can, and what arrives after that from the old log
// (see ReplaceLog). A held-back record that did not grow by Commit, while no other process holds
// the log open for writing, is no record in progress: the pass goes on over it then, as over any
// last line.
#ifndef ZAVO_REPLACE_LOG_REWRITE_H_
#define ZAVO_REPLACE_LOG_REWRITE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "dos/platform.h"
#include "log/check_log.h"
#include "log/line_pass.h"
#include "log/progress.h"
#include "replace/file_placement.h"
#include "replace/workspace.h"
#include "runtime/comparing_writer.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// Reads the last bytes of the log that `source` has just opened (`snapshot->info` as it was
// opened, `shown` for messages) into *snapshot, and holds an unterminated last record back
// from reading: its writer may still be writing it (see LogSnapshot::carry_from).
void HoldBackUnterminatedRecord(session::Run& run, dos::LineReader& source, std::string_view shown,
                                LogSnapshot* snapshot);

// Whether the record that HoldBackUnterminatedRecord held back is complete after all: the log
// has not grown since it was opened and no other process holds it open for writing (one that
// does may be writing the record in several writes). Then `source` reads on to the log's end,
// and the record is read like any other last line; otherwise it stays held back, to be carried
// whole.
bool ReadOnOverCompleteRecord(session::Run& run, const Workspace& workspace, const LogFacts& log,
                              dos::LineReader& source, LogSnapshot* snapshot);

// What a log that could not be replaced makes of the run.
enum class ReplaceFailurePolicy {
  kWarn,   // warning lines, ExitLevel 1, and the operation goes on to its end (/FIX)
  kFatal,  // the fatal line for the delete or the rename
};

// A file written beside the new log that takes its own name just before the log is replaced,
// and goes again when the log is not (/MOVE's library log): complete and flushed before the log
// loses its lines, so that they stay in exactly one place.
struct CompanionFile {
  dos::LineWriter* channel = nullptr;  // the temporary file, written and still open
  std::string_view name;               // the temporary file's name
  std::string_view final_name;         // the name it takes (none that exists is replaced)
  // Receives the name of the record of its placing (see pending_library.h), which stays with the
  // operation once the log is replaced; empty when none was made.
  RecordName* record = nullptr;
};

struct CommitSteps {
  ReplaceFailurePolicy on_failure = ReplaceFailurePolicy::kFatal;
  const CompanionFile* companion = nullptr;
};

class LogRewrite {
 public:
  LogRewrite(session::Run& run, Workspace& workspace, const LogFacts& log);
  LogRewrite(const LogRewrite&) = delete;
  LogRewrite& operator=(const LogRewrite&) = delete;

  // Opens the log into source() and a new temporary file into target(), and prepares the
  // replacement (see PrepareReplacement). On failure prints the error and gives back kFinishRun.
  session::Outcome Begin();

  dos::LineReader& source() { return source_; }
  dos::ComparingWriter& target() { return target_; }
  // What the log looked like when Begin opened it.
  const LogSnapshot& snapshot() const { return snapshot_; }
  // The end of what the pass reads: where a last record held back at Begin starts, or the log's
  // end once that record is complete after all (see ReadOnOverCompleteRecord); for an operation
  // that looks back from the end before its pass.
  std::int64_t ReadingEnd() {
    (void)ReadOnOverCompleteRecord(run_, workspace_, log_, source_, &snapshot_);
    return snapshot_.carry_from;
  }

  // Runs `pass` from source() into target(), and again over a held-back last record that turned
  // out to be complete; then refuses a log with text after an end-of-file mark, seals the
  // temporary file, closes the log, puts the companion file in place and replaces the log, as
  // `steps` say. kGoOn when the operation goes on (the log replaced, or left with /FIX's
  // warnings); otherwise what ended it.
  session::Outcome Commit(LogPass& pass, Progress& progress, const CommitSteps& steps);

 private:
  // Writes the whole records that another program appended to the log after the pass, up to
  // `size`, into the new log before it takes the log's name.
  void CarryIntoNewLog(std::int64_t size);
  // Seals `companion` and puts it in place, after checking that the log is unchanged.
  session::Outcome PlaceCompanion(const CompanionFile& companion);
  // Takes back what PlaceCompanion did, the log not being replaced.
  void TakeBackCompanion(const CompanionFile& companion);

  session::Run& run_;
  Workspace& workspace_;
  const LogFacts& log_;
  dos::LineReader source_;
  dos::ComparingWriter target_;
  LogSnapshot snapshot_;
};

// Reads the caller log through `held`, the run's handle on it, or where the run holds none opens
// it by the name as typed, into `source`, and creates the temporary file `temp_file` (whatever
// held that name is replaced by a new, empty file) into `target`. On failure prints the error and
// gives back kFinishRun. *log_at_start receives what the log looked like when it was opened, so
// that a rewrite can tell whether another program changed it meanwhile.
session::Outcome OpenLogPair(session::Run& run, const LogFacts& log, std::string_view temp_file,
                             std::optional<dos::FileId> held, dos::LineReader& source,
                             dos::LineWriter& target, dos::FileInfo* log_at_start);

// The error line for the output file `file` that could not be created (`status`), `shown` as
// the messages name it, and the note with its directory and the system's reason; gives back
// kFinishRun.
session::Outcome FailCreatingOutputFile(session::Run& run, std::string_view shown,
                                        std::string_view file, dos::Status status);

}  // namespace zavo::logops

#endif  // ZAVO_REPLACE_LOG_REWRITE_H_
