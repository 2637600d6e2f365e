// Carrying appended records from the replaced log onto the new one, a round at a time.
#include "replace/carry_over.h"

#include "dos/file.h"
#include "log/plain_records.h"
#include "replace/carry_record.h"
#include "runtime/read_full.h"

namespace zavo::logops {

void CarryOverAppended(session::Run& run, dos::FileId old_log, std::int64_t* carried,
                       std::string_view log_path, bool last, std::optional<dos::FileId> held,
                       std::string* kept) {
  dos::Platform& platform = run.platform();
  std::optional<dos::FileId> out;
  dos::File own;
  std::string bytes;
  for (;;) {
    run.Must(ReadAt(platform, old_log, *carried, kLongestRound, &bytes), dos::IoDirection::kRead,
             "read", log_path);
    const bool whole_stretch = bytes.size() < kLongestRound;
    std::size_t size = last && whole_stretch ? bytes.size() : WholeRecords(bytes);
    if (size == 0 && !whole_stretch) size = bytes.size();  // no line end in a whole buffer
    if (size == 0) break;
    if (!out && held) {
      // Nobody else can have the file open meanwhile: its end is where the records go.
      std::int64_t end = 0;
      run.Must(platform.Seek(*held, 0, dos::SeekFrom::kEnd, &end), dos::IoDirection::kWrite,
               "write", log_path);
      out = held;
    } else if (!out) {
      run.Must(dos::File::Open(platform, log_path, dos::OpenMode::kAppend, &own),
               dos::IoDirection::kOther, "open", log_path);
      out = own.id();
    }
    // Each write is a round of its own, recorded before and after (see replaced_log.h).
    NoteRound(run, kept, *carried, *carried + static_cast<std::int64_t>(size), *out);
    run.Must(platform.Write(*out, bytes.data(), size), dos::IoDirection::kWrite, "write", log_path);
    *carried += static_cast<std::int64_t>(size);
    run.Must(platform.Sync(*out), dos::IoDirection::kWrite, "flush", log_path);
    NoteCarried(run, kept, *carried);
    if (whole_stretch) break;
  }
}

}  // namespace zavo::logops
