// The entry append: the end-of-file mark's cut at the open, and the take-back of only the entry's
// own bytes after a failed write or flush.
#include "runtime/entry_append.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/forwarding_platform.h"
#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

using zavo::testing::ScratchDir;

TEST(EntryAppendTest, OpenCutsOnlyATrailingRunOfEndMarks) {
  struct Case {
    std::string before;
    std::int64_t text_after_mark;
    std::string after;  // after appending "new"
  };
  const std::string body(200, 'x');
  const std::vector<Case> cases = {
      {body, -1, body + "new\r\n"},
      {body + "\x1A", -1, body + "new\r\n"},
      {body + "\x1A\x1A\x1A", -1, body + "new\r\n"},
      {body + "\x1A"
              "tail",
       200,
       body + "\x1A"
              "tail"},  // refused: text would be cut
      // A Ctrl-Z further back than 128 bytes from the end is not looked at.
      {"\x1A" + body, -1, "\x1A" + body + "new\r\n"},
      // A trailing run longer than the 128 bytes looked at goes whole, at every length around
      // the chunk the run is traced back in.
      {body + std::string(128, '\x1A'), -1, body + "new\r\n"},
      {body + std::string(129, '\x1A'), -1, body + "new\r\n"},
      {body + std::string(192, '\x1A'), -1, body + "new\r\n"},
      {body + std::string(256, '\x1A'), -1, body + "new\r\n"},
      {body + std::string(1000, '\x1A'), -1, body + "new\r\n"},
      {std::string(300, '\x1A'), -1, "new\r\n"},  // nothing but the mark
      {"\x1A" + body + std::string(300, '\x1A'), -1, "\x1A" + body + "new\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("log", c.before);
    EntryAppend append(HostPlatform());
    std::int64_t text_after_mark = 0;
    ASSERT_TRUE(append.Open((dir / "log").string(), &text_after_mark).ok());
    EXPECT_EQ(text_after_mark, c.text_after_mark);
    if (text_after_mark < 0) {
      append.AddLine("new");
      ASSERT_TRUE(append.Sync().ok());
      ASSERT_TRUE(append.Close().ok());
    }
    EXPECT_EQ(dir.Read("log"), c.after);
  }
}

// The entry's write gets `reach` bytes into the file, another program then appends `foreign`,
// and the write fails; or, with `fail_sync`, the whole write goes through and the flush fails.
class FailingAppendPlatform : public ForwardingPlatform {
 public:
  FailingAppendPlatform(std::size_t reach, std::string foreign, bool fail_sync)
      : ForwardingPlatform(HostPlatform()),
        reach_(reach),
        foreign_(std::move(foreign)),
        fail_sync_(fail_sync) {}

  Status Write(FileId file, const char* data, std::size_t size) override {
    if (fail_sync_) return ForwardingPlatform::Write(file, data, size);
    if (Status s = ForwardingPlatform::Write(file, data, std::min(size, reach_)); !s.ok()) {
      return s;
    }
    if (Status s = AppendForeign(file); !s.ok()) return s;
    return Status::Error(ENOSPC);
  }
  Status Sync(FileId file) override {
    if (!fail_sync_) return ForwardingPlatform::Sync(file);
    if (Status s = AppendForeign(file); !s.ok()) return s;
    return Status::Error(EIO);
  }

 private:
  // The file is open for appending: the foreign bytes land at its end.
  Status AppendForeign(FileId file) {
    if (foreign_.empty()) return Status::Ok();
    return ForwardingPlatform::Write(file, foreign_.data(), foreign_.size());
  }

  std::size_t reach_;
  std::string foreign_;
  bool fail_sync_;
};

TEST(EntryAppendTest, FailedWriteOrFlushTakesBackOnlyTheEntrysOwnBytes) {
  struct Case {
    const char* what;
    std::size_t reach;
    std::string foreign;
    bool fail_sync;
    std::string after;
    bool left_in_place;
  };
  const std::string log = "old\r\n";
  const std::string entry = "entry\r\nmarker\r\n";
  const std::vector<Case> cases = {
      {"write fails before any byte", 0, "", false, log, false},
      {"write gets one byte out", 1, "", false, log, false},
      {"write gets part out", 9, "", false, log, false},
      {"write gets all out and fails", entry.size(), "", false, log, false},
      {"flush fails", 0, "", true, log, false},
      {"another program wrote after part", 9, "XY\r\n", false, log + entry.substr(0, 9) + "XY\r\n",
       true},
      {"another program wrote after a failed flush", 0, "XY\r\n", true, log + entry + "XY\r\n",
       true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("log", log);
    FailingAppendPlatform platform(c.reach, c.foreign, c.fail_sync);
    EntryAppend append(platform);
    std::int64_t text_after_mark = 0;
    ASSERT_TRUE(append.Open((dir / "log").string(), &text_after_mark).ok()) << c.what;
    append.AddLine("entry");
    append.AddLine("marker");
    EXPECT_FALSE(append.Sync().ok()) << c.what;
    EXPECT_EQ(append.LeftInPlace(), c.left_in_place) << c.what;
    EXPECT_TRUE(append.Close().ok()) << c.what;
    EXPECT_EQ(dir.Read("log"), c.after) << c.what;
  }
}

}  // namespace
}  // namespace zavo::dos
