// Carrying appended records from the replaced log onto the new one, a round at a time.
#include "replace/carry_over.h"

#include "log/plain_records.h"
#include "replace/carry_record.h"
#include "replace/held_write.h"
#include "runtime/read_full.h"

namespace zavo::logops {
namespace {

// One round: the stretch `bytes` onto the log through `out`, recorded in *kept before and after,
// holding off other opens for its instant unless `held` already does.
void WriteRound(session::Run& run, std::int64_t* carried, std::string_view bytes,
                std::string_view log_file, dos::FileId out, bool held, RecordName* kept) {
  dos::Platform& platform = run.platform();
  const bool holding = held || HoldOpensOnceFree(platform, out);
  dos::FileInfo log;
  run.Must(platform.StatHandle(out, &log), dos::IoDirection::kOther, "stat", log_file);
  // Each write is a round of its own, recorded before and after (see carry_record.h).
  NoteRound(run, kept, *carried, *carried + static_cast<std::int64_t>(bytes.size()), log.size);
  const dos::Status wrote = platform.Write(out, bytes.data(), bytes.size());
  if (!wrote.ok()) TakeBackPartialWrite(platform, out, log.size, bytes, holding);
  run.Must(wrote, dos::IoDirection::kWrite, "write", log_file);
  *carried += static_cast<std::int64_t>(bytes.size());
  run.Must(platform.Sync(out), dos::IoDirection::kWrite, "flush", log_file);
  // A failed release leaves the opens held until the handle closes, at the end of the run.
  if (holding && !held) (void)platform.ReleaseOpens(out);
  NoteCarried(run, kept, *carried);
}

}  // namespace

void CarryOverAppended(session::Run& run, dos::FileId old_log, std::int64_t* carried,
                       std::string_view log_file, bool last, dos::FileId out, bool held,
                       RecordName* kept) {
  dos::Platform& platform = run.platform();
  std::string bytes;
  for (;;) {
    run.Must(ReadAt(platform, old_log, *carried, kLongestRound, &bytes), dos::IoDirection::kRead,
             "read", log_file);
    const bool whole_stretch = bytes.size() < kLongestRound;
    std::size_t size = last && whole_stretch ? bytes.size() : WholeRecords(bytes);
    if (size == 0 && !whole_stretch) size = bytes.size();  // no line end in a whole buffer
    if (size == 0) break;
    WriteRound(run, carried, std::string_view(bytes).substr(0, size), log_file, out, held, kept);
    if (whole_stretch) break;
  }
}

}  // namespace zavo::logops
