// The dry run's platform on a real directory: the calls answer as the system would, and the
// directory never changes.
#include "dos/dry_run_platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Runs the dry run's platform against a scratch directory that holds two real files, then compares
// a snapshot of the directory taken before the test with one taken after it. Googletest builds a
// new fixture for each test, so what one test removed, renamed or created in its run is unknown to
// the next. A test that changes the real directory itself, by adding a link, must undo that or
// take the snapshot again.
class DryRunPlatformTest : public ::testing::Test {
 protected:
  // The snapshot comes last, after both files are written and READONLY has lost its write
  // permission, so that these preparations do not count as changes.
  DryRunPlatformTest() {
    dir_.Write("LOG", "old content\r\n");
    dir_.Write("READONLY", "kept\r\n");
    fs::permissions(dir_ / "READONLY", fs::perms::owner_write, fs::perm_options::remove);
    before_ = Listing();
  }
  // The body runs before the members are destroyed, so the scratch directory still exists when it
  // is listed again.
  ~DryRunPlatformTest() override { EXPECT_EQ(Listing(), before_) << "the directory changed"; }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Names, sizes and modification times of the directory's files.
  std::string Listing() const {
    std::string listing;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      // Size and time are read through a link, so a link's line shows the values of the file it
      // leads to. The time is there for a rewrite that keeps the length, which name and size would
      // not show.
      listing += entry.path().filename().string() + " " + std::to_string(entry.file_size()) + " " +
                 std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count()) +
                 "\n";
    }
    return listing;
  }

  ScratchDir dir_;
  std::string before_;
  DryRunPlatform platform_{HostPlatform()};
};

TEST_F(DryRunPlatformTest, ANewFileExistsOnlyForTheRun) {
  FileId file = -1;
  ASSERT_TRUE(platform_.Open(Path("new.tmp"), OpenMode::kCreateNew, &file).ok());
  ASSERT_TRUE(platform_.WriteBoth(file, "123", "45").ok());
  ASSERT_TRUE(platform_.Sync(file).ok());
  ASSERT_TRUE(platform_.Close(file).ok());
  FileInfo info;
  ASSERT_TRUE(platform_.StatPath(Path("new.tmp"), &info).ok());
  // WriteBoth takes two pieces in one call: the 3 bytes of "123" and the 2 of "45" make 5.
  EXPECT_EQ(info.size, 5);
  // new.tmp is refused because the run made it, LOG because it is on the disk: a creation has to
  // take account of both.
  EXPECT_EQ(platform_.Open(Path("new.tmp"), OpenMode::kCreateNew, &file).host_error(), EEXIST);
  EXPECT_EQ(platform_.Open(Path("LOG"), OpenMode::kCreateNew, &file).host_error(), EEXIST);
  EXPECT_TRUE(platform_.Remove(Path("new.tmp")).ok());
  EXPECT_EQ(platform_.StatPath(Path("new.tmp"), &info).host_error(), ENOENT);
  EXPECT_FALSE(dir_.Exists("new.tmp"));
}

// The writing calls on a real file report success, so a caller carries on as in a real run, but
// the bytes go nowhere.
TEST_F(DryRunPlatformTest, WritesToAnExistingFileAreDropped) {
  FileId file = -1;
  ASSERT_TRUE(platform_.Open(Path("LOG"), OpenMode::kReadWrite, &file).ok());
  std::int64_t end = 0;
  ASSERT_TRUE(platform_.Seek(file, 0, SeekFrom::kEnd, &end).ok());
  EXPECT_TRUE(platform_.Write(file, "appended\r\n", 10).ok());
  EXPECT_TRUE(platform_.WriteBoth(file, "one\r\n", "two\r\n").ok());
  EXPECT_TRUE(platform_.Truncate(file, 0).ok());
  EXPECT_TRUE(platform_.Sync(file).ok());
  EXPECT_TRUE(platform_.Close(file).ok());
  // Read from the disk, past the platform: neither the 20 bytes written nor the truncation to 0
  // arrived there.
  EXPECT_EQ(dir_.Read("LOG"), "old content\r\n");
  // The access check is the system's own: a read-only file does not open for writing.
  EXPECT_EQ(platform_.Open(Path("READONLY"), OpenMode::kReadWrite, &file).host_error(), EACCES);
}

TEST_F(DryRunPlatformTest, RemoveAndRenameAreCheckedAndOnlyRecorded) {
  FileInfo info;
  // The refusals are tried first, while nothing is recorded yet: removing a read-only file or a
  // directory gives EACCES, removing a missing name ENOENT.
  EXPECT_EQ(platform_.Remove(Path("READONLY")).host_error(), EACCES);
  EXPECT_EQ(platform_.Remove(Path("MISSING")).host_error(), ENOENT);
  EXPECT_EQ(platform_.Remove(dir_.path().string()).host_error(), EACCES);
  EXPECT_EQ(
      platform_.Rename(Path("MISSING"), Path("ELSEWHERE"), RenameMode::kNoReplace).host_error(),
      ENOENT);
  // With kNoReplace it is enough that the target exists, hence EEXIST. With kReplace an existing
  // target is no obstacle in itself, and its read-only state decides, hence EACCES.
  EXPECT_EQ(platform_.Rename(Path("LOG"), Path("READONLY"), RenameMode::kNoReplace).host_error(),
            EEXIST);
  EXPECT_EQ(platform_.Rename(Path("LOG"), Path("READONLY"), RenameMode::kReplace).host_error(),
            EACCES);

  // LOG stays on the disk, so the ENOENT of the next two calls can come only from the record of
  // this removal.
  ASSERT_TRUE(platform_.Remove(Path("LOG")).ok());
  EXPECT_EQ(platform_.StatPath(Path("LOG"), &info).host_error(), ENOENT);
  EXPECT_EQ(platform_.Remove(Path("LOG")).host_error(), ENOENT);

  FileId file = -1;
  ASSERT_TRUE(platform_.Open(Path("MOVED.TMP"), OpenMode::kCreateNew, &file).ok());
  ASSERT_TRUE(platform_.Write(file, "abc", 3).ok());
  ASSERT_TRUE(platform_.Close(file).ok());
  // This rename acts on a file the run made itself: the old name goes, and the 3 bytes counted
  // under it are reported under the new one.
  ASSERT_TRUE(
      platform_.Rename(Path("MOVED.TMP"), Path("LIBRARY.LOG"), RenameMode::kNoReplace).ok());
  EXPECT_EQ(platform_.StatPath(Path("MOVED.TMP"), &info).host_error(), ENOENT);
  ASSERT_TRUE(platform_.StatPath(Path("LIBRARY.LOG"), &info).ok());
  EXPECT_EQ(info.size, 3);
  EXPECT_TRUE(platform_.SyncDirectoryOf(Path("LIBRARY.LOG")).ok());
}

// KeepContentOfNewFiles is not called here, so the replacement has no content to show and LOG goes
// on being answered from the real file.
TEST_F(DryRunPlatformTest, ReplacingARealFileLeavesItReadable) {
  FileId file = -1;
  ASSERT_TRUE(platform_.Open(Path("ZAVOLOG.TMP"), OpenMode::kCreateNew, &file).ok());
  ASSERT_TRUE(platform_.Close(file).ok());
  ASSERT_TRUE(platform_.Rename(Path("ZAVOLOG.TMP"), Path("LOG"), RenameMode::kReplace).ok());
  FileInfo info;
  ASSERT_TRUE(platform_.StatPath(Path("LOG"), &info).ok());
  // The size of the real file, 11 bytes of "old content" and 2 of line end, and not the 0 of the
  // empty file that took its name.
  EXPECT_EQ(info.size, 13);
}

// What the automatic repair leaves: a new file with content that replaced a real one reads as
// that content, under the name it replaced and through a link or another letter case; appends
// go to its end; the real file stays as it was.
TEST_F(DryRunPlatformTest, AFileWithContentReplacesARealFileForTheRestOfTheRun) {
  // Keeping is on while the file is created and written and off again before the rename, so the
  // reads below also show that content once kept outlasts the switch.
  platform_.KeepContentOfNewFiles(true);
  FileId file = -1;
  ASSERT_TRUE(platform_.Open(Path("ZAVOLOG.TMP"), OpenMode::kCreateNew, &file).ok());
  ASSERT_TRUE(platform_.WriteBoth(file, "new ", "content\r\n").ok());
  ASSERT_TRUE(platform_.Close(file).ok());
  platform_.KeepContentOfNewFiles(false);
  std::string host_name;
  ASSERT_TRUE(platform_.ResolveLinks(Path("LOG"), &host_name).ok());
  ASSERT_TRUE(platform_.Rename(Path("ZAVOLOG.TMP"), host_name, RenameMode::kReplace).ok());

  // Reads a file to its end through the platform. With a 4-byte buffer the 13 bytes need at least
  // four reads, and an empty one ends the loop, so the position has to carry over from call to
  // call.
  const auto read_all = [&](const std::string& name) {
    FileId in = -1;
    // A name that does not open gives this marker text. It is a std::string and not a bare literal
    // because a lambda without a declared result type needs the same type from both returns.
    if (!platform_.Open(name, OpenMode::kRead, &in).ok()) return std::string("(no file)");
    std::string bytes;
    char buffer[4];
    std::size_t got = 0;
    while (platform_.Read(in, buffer, sizeof buffer, &got).ok() && got > 0)
      bytes.append(buffer, got);
    EXPECT_TRUE(platform_.Close(in).ok());
    return bytes;
  };
  EXPECT_EQ(read_all(Path("LOG")), "new content\r\n");
  EXPECT_EQ(read_all(Path("log")), "new content\r\n");
  // The link is made on the real disk, not through the platform; where none can be made, the check
  // through it is left out.
  const bool linked = testing::MakeSymbolicLink(dir_ / "LOG", dir_ / "LINK");
  if (linked) {
    EXPECT_EQ(read_all(Path("LINK")), "new content\r\n");
  }
  FileInfo info;
  ASSERT_TRUE(platform_.StatPath(Path("LOG"), &info).ok());
  EXPECT_EQ(info.size, 13);
  EXPECT_EQ(read_all(Path("ZAVOLOG.TMP")), "(no file)");

  ASSERT_TRUE(platform_.Open(Path("LOG"), OpenMode::kAppend, &file).ok());
  ASSERT_TRUE(platform_.Write(file, "more\r\n", 6).ok());
  ASSERT_TRUE(platform_.Close(file).ok());
  // The append starts after the 13 kept bytes and brings them to 19, while the real LOG, checked
  // next, still has its old text.
  EXPECT_EQ(read_all(Path("LOG")), "new content\r\nmore\r\n");
  EXPECT_EQ(dir_.Read("LOG"), "old content\r\n");
  // The link has to go before the destructor lists the directory, because the snapshot was taken
  // without it.
  if (linked) fs::remove(dir_ / "LINK");

  // Removed in the run, it is gone under every name.
  ASSERT_TRUE(platform_.Remove(Path("log")).ok());
  EXPECT_EQ(platform_.StatPath(Path("LOG"), &info).host_error(), ENOENT);
}

TEST_F(DryRunPlatformTest, LinksAreSeenAsTheRunWouldLeaveThem) {
  if (!testing::MakeSymbolicLink(dir_ / "LOG", dir_ / "LINK"))
    GTEST_SKIP() << testing::kNoSymbolicLinks;
  // The link now belongs to the real directory, so the snapshot is taken again; against the first
  // one the destructor would report it as a change.
  before_ = Listing();
  FileInfo info;
  ASSERT_TRUE(platform_.StatLink(Path("LINK"), &info).ok());
  EXPECT_EQ(info.kind, FileKind::kLink);
  std::string held;
  ASSERT_TRUE(platform_.ReadLink(Path("LINK"), &held).ok());
  EXPECT_EQ(held, Path("LOG"));
  // Removed in the run, the link is gone for it; a file the run made in its place is no link.
  ASSERT_TRUE(platform_.Remove(Path("LINK")).ok());
  EXPECT_EQ(platform_.StatLink(Path("LINK"), &info).host_error(), ENOENT);
  EXPECT_EQ(platform_.ReadLink(Path("LINK"), &held).host_error(), ENOENT);
  FileId file = -1;
  // kCreateNew succeeds although the link is still on the disk, because its recorded removal has
  // freed the name.
  ASSERT_TRUE(platform_.Open(Path("LINK"), OpenMode::kCreateNew, &file).ok());
  ASSERT_TRUE(platform_.Close(file).ok());
  ASSERT_TRUE(platform_.StatLink(Path("LINK"), &info).ok());
  EXPECT_EQ(info.kind, FileKind::kRegular);
  // EINVAL is what POSIX readlink gives for a name that exists but is no link; the ENOENT above
  // was for a name that was gone.
  EXPECT_EQ(platform_.ReadLink(Path("LINK"), &held).host_error(), EINVAL);
}

TEST_F(DryRunPlatformTest, NoCommandRunsButAMissingInterpreterFails) {
  // Had this run, it would have left a file behind and ended with code 3, and the checks below
  // would notice both.
  const std::string command = "touch " + Path("made-by-a-command") + "; exit 3";
  // Starts at a value other than 0, so the 0 expected below must have been stored by the call.
  std::uint32_t completion = 7;
  EXPECT_TRUE(platform_.RunCommand("/bin/sh", command, 0777, &completion).ok());
  EXPECT_EQ(completion, 0);
  EXPECT_FALSE(dir_.Exists("made-by-a-command"));
  EXPECT_TRUE(platform_.RunCommand("", command, 0777, &completion).ok());  // the standard shell
  // Although nothing is run, the interpreter is still checked: a missing one gives ENOENT, a
  // directory EACCES.
  EXPECT_EQ(platform_.RunCommand(Path("no-shell"), command, 0777, &completion).host_error(),
            ENOENT);
  EXPECT_EQ(platform_.RunCommand(dir_.path().string(), command, 0777, &completion).host_error(),
            EACCES);
}

// An interpreter that may be run but that the system would not start: the real call's error,
// told from its first bytes (POSIX; Windows starts programs by other rules).
#ifndef _WIN32
TEST(DryRunPlatformScriptTest, AnInterpreterTheSystemCannotStartFails) {
  ScratchDir dir;
  dir.Write("missing-interpreter", "#!/nonexistent/interp\n");
  dir.Write("unknown-format", "just some text\n");
  for (const char* name : {"missing-interpreter", "unknown-format"}) {
    // Both files need execute permission; without it the system refuses with EACCES before their
    // first bytes matter.
    fs::permissions(dir / name, fs::perms::owner_all);
  }
  DryRunPlatform platform(HostPlatform());
  std::uint32_t completion = 7;
  // The script itself exists; as with exec, ENOENT is about the interpreter that its #! line
  // names.
  EXPECT_EQ(platform.RunCommand((dir / "missing-interpreter").string(), "true", 0777, &completion)
                .host_error(),
            ENOENT);
  // The text has neither a #! line nor a program format the system knows, for which exec gives
  // ENOEXEC.
  EXPECT_EQ(platform.RunCommand((dir / "unknown-format").string(), "true", 0777, &completion)
                .host_error(),
            ENOEXEC);
}
#endif

}  // namespace
}  // namespace zavo::dos
