// /APPEND beside a writer that holds the log open: the entry goes at the file's end as it is
// when it is written, and a failed flush takes back only an entry that nothing follows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/in_process.h"
#include "support/log_text.h"
#include "support/overlap_platform.h"
#include "support/scratch_dir.h"

namespace zavo::testing {
namespace {

namespace fs = std::filesystem;

// A writer that has the log open all along, as a node does for a call: /APPEND cannot hold off
// its writes, and appends beside it. (A writer that opens the log while /APPEND writes waits
// until the entry is written: see below.)
class WriterHoldingTheLog {
 public:
  explicit WriterHoldingTheLog(const fs::path& log) : fd_(open(log.c_str(), O_WRONLY | O_APPEND)) {}
  ~WriterHoldingTheLog() { close(fd_); }
  void Write(const std::string& bytes) {
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fd_;
};

TEST(EntryAppendRunTest, WritesAtTheEndOfTheFileAsItIsWhenItWrites) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5));
  WriterHoldingTheLog writer(dir / "CALLER");
  OverlapPlatform platform(Hook::kWrite, 1, [&] { writer.Write(kNewCall); });
  const RunResult result =
      RunInDirectory(dir.path(), platform, {"CALLER", "/APPEND", "Backup", "done"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"),
            NumberedLog(5) + kNewCall + Record("01-15-92 (14:05)  ZAVO: Backup done"));
}

// A user who may write the log but not create files in its directory: no lock file can be made
// beside the log, so /APPEND runs without the log's lock, and its entry goes only where the BBS's
// records go, at the end. A log that ends in an end-of-file mark, which it would cut and write
// over, is refused and stays as it was.
class NoLockFilePlatform : public OverlapPlatform {
 public:
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    if (mode == dos::OpenMode::kCreateNew && path.find("ZAVOLCK") != std::string_view::npos) {
      return dos::Status::Error(EACCES);
    }
    return OverlapPlatform::Open(path, mode, file);
  }
  dos::Status OpenAt(dos::FileId directory, std::string_view path, dos::OpenMode mode,
                     dos::FileId* file) override {
    if (mode == dos::OpenMode::kCreateNew && path.find("ZAVOLCK") != std::string_view::npos) {
      return dos::Status::Error(EACCES);
    }
    return OverlapPlatform::OpenAt(directory, path, mode, file);
  }
  dos::Status CheckAccess(std::string_view path, dos::AccessKind kind) override {
    if (kind == dos::AccessKind::kWrite) return dos::Status::Error(EACCES);
    return OverlapPlatform::CheckAccess(path, kind);
  }
};

TEST(EntryAppendRunTest, WithoutTheLogsLockAppendsOnlyAtTheEnd) {
  const std::string entry = Record("01-15-92 (14:05)  ZAVO: Backup done");
  // A whole line of marks keeps the log's size on the grid, so no repair comes first.
  const std::string marked = NumberedLog(5) + std::string(64, '\x1a');
  const struct {
    const char* name;
    std::string log;
    int exit_code;
    std::string after;
  } cases[] = {
      {"no mark", NumberedLog(5), 0, NumberedLog(5) + entry},
      {"an end-of-file mark", marked, 1, marked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("CALLER", c.log);
    NoLockFilePlatform platform;
    const RunResult result =
        RunInDirectory(dir.path(), platform, {"CALLER", "/APPEND", "Backup", "done"});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), c.after);
    EXPECT_EQ(result.output.find("ends in an end-of-file mark") != std::string::npos,
              c.exit_code != 0)
        << result.output;
    EXPECT_FALSE(dir.Exists("ZAVOLCK.CALLER"));
  }
}

// The flush of /APPEND fails (a full disk) after another program appended a record before or
// after the entry, or none did: the entry is taken back only where nothing follows it.
class FailedFlushPlatform : public OverlapPlatform {
 public:
  FailedFlushPlatform(Hook at, std::function<void()> hook, std::function<void()> at_flush)
      : OverlapPlatform(at, 1, std::move(hook)), at_flush_(std::move(at_flush)) {}
  dos::Status Sync(dos::FileId /*file*/) override {
    if (at_flush_) at_flush_();
    return dos::Status::Error(ENOSPC);
  }

 private:
  std::function<void()> at_flush_;
};

TEST(EntryAppendRunTest, FailingAfterItWroteTakesBackOnlyAnEntryNothingFollows) {
  const std::string entry = Record("01-15-92 (14:05)  ZAVO: Backup done");
  const std::string note =
      "Note: the entry stays in caller log \"CALLER\": another program wrote to the log after "
      "it.\n";
  struct Case {
    std::string title;
    bool record_before_entry;
    bool record_after_entry;
    std::string log;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"no other record", false, false, NumberedLog(5), ""},
      {"a record before the entry", true, false, NumberedLog(5) + kNewCall, ""},
      {"a record after the entry", false, true, NumberedLog(5) + entry + kNewCall, note},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("CALLER", NumberedLog(5));
    WriterHoldingTheLog writer(dir / "CALLER");
    const auto append = [&] { writer.Write(kNewCall); };
    FailedFlushPlatform platform(c.record_before_entry ? Hook::kWrite : Hook::kNever, append,
                                 c.record_after_entry ? append : std::function<void()>());
    const RunResult result =
        RunInDirectory(dir.path(), platform, {"CALLER", "/APPEND", "Backup", "done"});
    EXPECT_TRUE(result.output.ends_with(c.note + "Runtime error 101 at flush CALLER.\n"))
        << c.title << result.output;
    EXPECT_EQ(result.exit_code, 101) << c.title;
    EXPECT_EQ(dir.Read("CALLER"), c.log) << c.title;
  }
}

}  // namespace
}  // namespace zavo::testing
