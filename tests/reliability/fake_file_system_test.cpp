// The fake file system's model of a power loss, on which the crash sweep rests: only synced
// content and flushed directory entries survive Crash().
#include "support/fake_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zavo::testing {
namespace {

using dos::OpenMode;
using dos::RenameMode;

// Pins down the fake's rules one at a time, each on a fresh instance. A test seeds files with Put,
// acts through calls such as Open, Write, Sync and Rename, may end the run with Crash or
// DropHandles, and then reads the outcome by name with Content, which gives nullopt for a name
// that is gone. Seeded files count as durable from the start, so a crash can bring them back.
// Create leaves its file open and unsynced; a test that needs more must call Sync and Close
// itself.
dos::FileId Create(FakeFileSystem& fake, std::string_view name, std::string_view content) {
  dos::FileId file = -1;
  EXPECT_TRUE(fake.Open(name, OpenMode::kCreateNew, &file).ok());
  EXPECT_TRUE(fake.Write(file, content.data(), content.size()).ok());
  return file;
}

TEST(FakeFileSystemTest, UnsyncedDataIsLostAtAPowerLoss) {
  FakeFileSystem fake;
  fake.Put("LOG", "OLD");
  dos::FileId file = -1;
  ASSERT_TRUE(fake.Open("LOG", OpenMode::kReadWrite, &file).ok());
  std::int64_t end = 0;
  // The write must land after OLD; at offset 0 the four bytes would replace it and leave +NEW.
  ASSERT_TRUE(fake.Seek(file, 0, dos::SeekFrom::kEnd, &end).ok());
  ASSERT_TRUE(fake.Write(file, "+NEW", 4).ok());
  // Unsynced bytes are visible until the crash, so the loss below is the crash's doing.
  EXPECT_EQ(fake.Content("LOG"), "OLD+NEW");
  fake.Crash();
  EXPECT_EQ(fake.Content("LOG"), "OLD");
}

TEST(FakeFileSystemTest, SyncedDataUnderAnUnflushedNameIsLostWithTheName) {
  FakeFileSystem fake;
  const dos::FileId file = Create(fake, "NEW.TMP", "DATA");
  ASSERT_TRUE(fake.Sync(file).ok());
  ASSERT_TRUE(fake.Close(file).ok());
  fake.Crash();
  EXPECT_EQ(fake.Content("NEW.TMP"), std::nullopt);
}

TEST(FakeFileSystemTest, ARenameLastsOnlyAfterTheDirectoryFlush) {
  for (const bool flushed : {false, true}) {
    FakeFileSystem fake;
    fake.Put("LOG", "OLD");
    const dos::FileId file = Create(fake, "ZAVOLOG.TMP", "NEW");
    // Without this sync the flushed pass would make a name durable whose content is not.
    ASSERT_TRUE(fake.Sync(file).ok());
    ASSERT_TRUE(fake.Close(file).ok());
    ASSERT_TRUE(fake.Rename("ZAVOLOG.TMP", "LOG", RenameMode::kReplace).ok());
    EXPECT_EQ(fake.Content("LOG"), "NEW");
    if (flushed) {
      ASSERT_TRUE(fake.SyncDirectoryOf("LOG").ok());
    }
    fake.Crash();
    EXPECT_EQ(fake.Content("LOG"), flushed ? "NEW" : "OLD") << "flushed: " << flushed;
    // Gone in both passes, for different reasons: flushed, the rename took the name away;
    // unflushed, its creation never became durable.
    EXPECT_EQ(fake.Content("ZAVOLOG.TMP"), std::nullopt);
  }
}

TEST(FakeFileSystemTest, ARemoveIsUndoneWithoutTheDirectoryFlush) {
  FakeFileSystem fake;
  fake.Put("LOG", "OLD");
  ASSERT_TRUE(fake.Remove("LOG").ok());
  fake.Crash();
  EXPECT_EQ(fake.Content("LOG"), "OLD");
}

TEST(FakeFileSystemTest, AProcessEndKeepsWhatWasWritten) {
  FakeFileSystem fake;
  Create(fake, "A.TMP", "DATA");
  // Nothing was synced or flushed, so Crash would lose the file here; the end of a process alone
  // loses nothing.
  fake.DropHandles();
  EXPECT_EQ(fake.Content("A.TMP"), "DATA");
}

TEST(FakeFileSystemTest, NamesFollowTheRulesOfThePlatform) {
  FakeFileSystem fake;
  fake.Put("CALLER", "LOG");
  fake.Put("LIB.LOG", "LIBRARY");
  fake.Put("LOCKED", "RO", /*owner_writable=*/false);
  fake.MakeDirectory("DIR");
  dos::FileId file = -1;
  EXPECT_TRUE(fake.Open("caller", OpenMode::kRead, &file).ok()) << "names ignore letter case";
  EXPECT_EQ(fake.Open("CALLER", OpenMode::kCreateNew, &file).host_error(), EEXIST);
  EXPECT_EQ(fake.Open("MISSING", OpenMode::kRead, &file).host_error(), ENOENT);
  EXPECT_EQ(fake.Open("DIR", OpenMode::kRead, &file).host_error(), EISDIR);
  EXPECT_EQ(fake.Open("NODIR/X", OpenMode::kCreateNew, &file).host_error(), ENOENT);
  EXPECT_TRUE(fake.Open("DIR/X", OpenMode::kCreateNew, &file).ok());
  // Stricter than POSIX unlink, where the directory's permissions decide: a read-only file can be
  // neither removed nor replaced by a rename.
  EXPECT_EQ(fake.Remove("LOCKED").host_error(), EACCES);
  EXPECT_EQ(fake.Remove("DIR").host_error(), EACCES);
  EXPECT_EQ(fake.Rename("CALLER", "LIB.LOG", RenameMode::kNoReplace).host_error(), EEXIST);
  EXPECT_EQ(fake.Rename("CALLER", "LOCKED", RenameMode::kReplace).host_error(), EACCES);
  // The refused renames must have changed nothing; the next one still needs CALLER in place.
  EXPECT_EQ(fake.Content("LIB.LOG"), "LIBRARY");
  EXPECT_TRUE(fake.Rename("CALLER", "LIB.LOG", RenameMode::kReplace).ok());
  EXPECT_EQ(fake.Content("LIB.LOG"), "LOG");
  EXPECT_EQ(fake.Content("CALLER"), std::nullopt);
}

TEST(FakeFileSystemTest, StatSeesSizeIdentityAndChange) {
  FakeFileSystem fake;
  fake.Put("LOG", "12345");
  dos::FileInfo before;
  ASSERT_TRUE(fake.StatPath("LOG", &before).ok());
  EXPECT_EQ(before.size, 5);
  EXPECT_EQ(before.link_count, 1u);
  dos::FileId file = -1;
  ASSERT_TRUE(fake.Open("LOG", OpenMode::kReadWrite, &file).ok());
  ASSERT_TRUE(fake.Write(file, "X", 1).ok());
  dos::FileInfo after;
  ASSERT_TRUE(fake.StatHandle(file, &after).ok());
  EXPECT_EQ(after.inode, before.inode);
  // An overwrite of equal length keeps inode and size, so only the time can reveal it.
  EXPECT_NE(after.modified_ns, before.modified_ns);
}

}  // namespace
}  // namespace zavo::testing
