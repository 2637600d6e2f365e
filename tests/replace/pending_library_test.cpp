// The pending library record: a later run removes a library log that an earlier /MOVE placed
// only while the caller log still holds its calls and the record and the library are what a run
// left, and otherwise leaves the library log and drops only the record.
#include "replace/pending_library.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos/file.h"
#include "dos/forwarding_platform.h"
#include "replace/run_locks.h"
#include "support/fake_file_system.h"

namespace zavo::logops {
namespace {

using testing::FakeFileSystem;

// The fake file system with owners and symbolic links as the test says: a name in `owners`
// belongs to that user (others to user 0), also through a handle opened by that name, and
// StatLink describes a name in `links` as a link, which an open that follows none refuses.
class OwnersAndLinks : public dos::ForwardingPlatform {
 public:
  explicit OwnersAndLinks(FakeFileSystem& fake) : ForwardingPlatform(fake) {}

  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    if (mode == dos::OpenMode::kReadNoFollow && links.contains(std::string(path))) {
      return dos::Status::Error(ELOOP);
    }
    const dos::Status s = ForwardingPlatform::Open(path, mode, file);
    if (s.ok()) opened_as_[*file] = std::string(path);
    return s;
  }
  // The calls relative to a directory see the names as the calls by name do.
  dos::Status OpenAt(dos::FileId /*directory*/, std::string_view path, dos::OpenMode mode,
                     dos::FileId* file) override {
    return Open(path, mode, file);
  }
  dos::Status StatAt(dos::FileId /*directory*/, std::string_view path,
                     dos::FileInfo* info) override {
    return StatLink(path, info);
  }
  dos::Status StatHandle(dos::FileId file, dos::FileInfo* info) override {
    const dos::Status s = ForwardingPlatform::StatHandle(file, info);
    if (const auto name = opened_as_.find(file); s.ok() && name != opened_as_.end()) {
      OwnAs(name->second, info);
    }
    return s;
  }
  dos::Status StatPath(std::string_view path, dos::FileInfo* info) override {
    const dos::Status s = ForwardingPlatform::StatPath(path, info);
    if (s.ok()) OwnAs(std::string(path), info);
    return s;
  }
  dos::Status StatLink(std::string_view path, dos::FileInfo* info) override {
    const dos::Status s = StatPath(path, info);
    if (s.ok() && links.contains(std::string(path))) info->kind = dos::FileKind::kLink;
    return s;
  }

  std::map<std::string, std::uint32_t> owners;
  std::set<std::string> links;

 private:
  void OwnAs(const std::string& name, dos::FileInfo* info) const {
    if (const auto owner = owners.find(name); owner != owners.end()) info->owner = owner->second;
  }
  std::map<dos::FileId, std::string> opened_as_;
};

constexpr std::string_view kMoved = "first\r\nsecond\r\n";

// A caller log whose first calls /MOVE placed in LIB.LOG, before the log was replaced.
struct Scene {
  Scene() {
    fake.Put("CALLER.LOG", std::string(kMoved) + "third\r\n");
    fake.Put("LIB.LOG", kMoved);
  }

  // The record a run makes just before LIB.LOG takes its name; its name.
  std::string Note() {
    dos::FileInfo library;
    EXPECT_TRUE(fake.StatPath("LIB.LOG", &library).ok());
    EXPECT_TRUE(dos::File::OpenDirectory(platform, ".", &directory).ok());
    NotePendingLibrary(platform, directory.id(), "CALLER.LOG", "LIB.LOG", library, &record);
    EXPECT_EQ(record.name, "ZAVOLIB.CALLER.LOG");
    return record.name;
  }
  // The record of a library log still to be archived (the log was replaced); its name.
  std::string NoteToArchive() {
    Note();
    fake.Put("CALLER.LOG", "third\r\n");  // replaced
    NoteLibraryToArchive(platform, &record);
    return record.name;
  }
  // The library log's full name, as the record and the messages give it.
  std::string LibraryName() {
    std::string directory;
    EXPECT_TRUE(platform.DirectoryName("LIB.LOG", &directory).ok());
    if (!directory.ends_with('/')) directory.push_back('/');
    return directory + "LIB.LOG";
  }
  // A later run's start on the log; what it says.
  std::string Finish() {
    session::Run run(platform);
    Workspace workspace;
    EXPECT_EQ(LockLog(run, workspace, Text("CALLER.LOG"), Text("CALLER.LOG")),
              session::Outcome::kGoOn);
    FinishEarlierMove(run, workspace, "CALLER.LOG", "CALLER.LOG");
    workspace.ReleaseLocks();
    run.FlushOutput();
    return fake.output;
  }
  bool Exists(std::string_view name) {
    dos::FileInfo info;
    return fake.StatPath(name, &info).ok();
  }

  FakeFileSystem fake;
  OwnersAndLinks platform{fake};
  RecordName record;
  dos::File directory;  // the log's directory, as a run holds it
};

TEST(PendingLibraryTest, TheRecordIsOnTheDiskAndNamesTheLibraryLog) {
  Scene scene;
  const std::string record = scene.Note();
  scene.fake.Crash();
  const std::optional<std::string> text = scene.fake.Content(record);
  ASSERT_TRUE(text);
  const std::string name_line = scene.LibraryName().append("\n");
  EXPECT_TRUE(text->ends_with("\n" + name_line)) << *text;
}

TEST(PendingLibraryTest, ALibraryLogWhoseCallsAreStillAtTheLogsStartIsRemoved) {
  Scene scene;
  scene.Note();
  EXPECT_EQ(scene.Finish(), "Note: library log \"" + scene.LibraryName() +
                                "\" was removed: an earlier run that ended early made it, but "
                                "caller log \"CALLER.LOG\" still holds its calls.\n");
  EXPECT_EQ(scene.fake.Names(), std::vector<std::string>{"CALLER.LOG"});
  EXPECT_EQ(scene.fake.Content("CALLER.LOG"), std::string(kMoved) + "third\r\n");
}

TEST(PendingLibraryTest, ALibraryLogNotProvenADuplicateStaysAndOnlyTheRecordGoes) {
  const struct {
    const char* name;
    std::function<void(Scene&)> after_note;
  } cases[] = {
      {"the log was replaced", [](Scene& s) { s.fake.Put("CALLER.LOG", "third\r\n"); }},
      {"its calls are in the log, not at its start",
       [](Scene& s) { s.fake.Put("CALLER.LOG", "zero\r\n" + std::string(kMoved)); }},
      {"the log holds less than the library",
       [](Scene& s) { s.fake.Put("CALLER.LOG", "first\r\n"); }},
      {"the log's first call changed",
       [](Scene& s) { s.fake.Put("CALLER.LOG", "FIRST\r\nsecond\r\nthird\r\n"); }},
      {"the library is a directory",
       [](Scene& s) {
         ASSERT_TRUE(s.fake.Remove("LIB.LOG").ok());
         s.fake.MakeDirectory("LIB.LOG");
       }},
      {"the library is a symbolic link",
       [](Scene& s) { s.platform.links.insert(s.LibraryName()); }},
      {"the library is another user's",
       [](Scene& s) { s.platform.owners[s.LibraryName()] = 4101; }},
      {"the record was half written",
       [](Scene& s) {
         std::string text = *s.fake.Content("ZAVOLIB.CALLER.LOG");
         text.resize(text.size() - 3);
         s.fake.Put("ZAVOLIB.CALLER.LOG", text);
       }},
      {"the record lost its name's line end",
       [](Scene& s) {
         std::string text = *s.fake.Content("ZAVOLIB.CALLER.LOG");
         text.resize(text.size() - 1);
         s.fake.Put("ZAVOLIB.CALLER.LOG", text);
       }},
      {"the record names another file",
       [](Scene& s) {
         // Another file's device and inode; the directory's identity as recorded.
         const std::string text = *s.fake.Content("ZAVOLIB.CALLER.LOG");
         const std::size_t directory = text.find(' ', text.find(' ') + 1);
         s.fake.Put("ZAVOLIB.CALLER.LOG", "1 999999" + text.substr(directory));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.Note();
    c.after_note(scene);
    EXPECT_EQ(scene.Finish(), "");
    EXPECT_FALSE(scene.Exists("ZAVOLIB.CALLER.LOG")) << "the record goes";
    EXPECT_TRUE(scene.Exists("LIB.LOG")) << "the library log stays";
  }
}

TEST(PendingLibraryTest, AFileThatNoRunLeftUnderARecordsNameIsLeftAlone) {
  const struct {
    const char* name;
    std::function<void(Scene&, const std::string&)> make;
  } cases[] = {
      {"another user's",
       [](Scene& s, const std::string& record) { s.platform.owners[record] = 4101; }},
      {"a directory",
       [](Scene& s, const std::string& record) {
         ASSERT_TRUE(s.fake.Remove(record).ok());
         s.fake.MakeDirectory(record);
       }},
      {"longer than any record",
       [](Scene& s, const std::string& record) {
         s.fake.Put(record, *s.fake.Content(record) + std::string(9000, 'x'));
       }},
      // A record in the run's form, but a file that has another name too: no run made that.
      {"a file with a second name",
       [](Scene& s, const std::string& record) { ASSERT_TRUE(s.fake.Link(record, "OTHER").ok()); }},
      {"a symbolic link",
       [](Scene& s, const std::string& record) { s.platform.links.insert(record); }},
  };
  for (const bool to_archive : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (to_archive ? ", still to be archived" : ""));
      Scene scene;
      const std::string record = to_archive ? scene.NoteToArchive() : scene.Note();
      c.make(scene, record);
      EXPECT_EQ(scene.Finish(), "");
      EXPECT_TRUE(scene.Exists(record));
      EXPECT_TRUE(scene.Exists("LIB.LOG"));
    }
  }
}

TEST(PendingLibraryTest, ALibraryLogLeftUnarchivedIsNamedAndKept) {
  const struct {
    const char* name;
    bool library_there;
    const char* said;
  } cases[] = {
      {"still there", true,
       "\" is not archived: an earlier run that ended early made it, and "
       "its archive command did not finish; it is left as it is.\n"},
      {"gone", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    EXPECT_EQ(scene.NoteToArchive(), "ZAVOARC.CALLER.LOG");
    if (!c.library_there) {
      ASSERT_TRUE(scene.fake.Remove("LIB.LOG").ok());
    }
    EXPECT_EQ(scene.Finish(),
              c.said == nullptr ? "" : "Note: library log \"" + scene.LibraryName() + c.said);
    EXPECT_FALSE(scene.Exists("ZAVOARC.CALLER.LOG"));
    EXPECT_EQ(scene.Exists("LIB.LOG"), c.library_there);
  }
}

}  // namespace
}  // namespace zavo::logops
