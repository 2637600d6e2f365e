// The run's lock files: a stale one is taken over, a held one is waited for up to the bound, a
// name that changes in the instant of a try is tried again, a file that no run made is refused,
// and the release removes the run's own file only.
#include "replace/run_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/dry_run_platform.h"
#include "dos/file.h"
#include "dos/forwarding_platform.h"
#include "driver/run_program.h"
#include "support/fake_file_system.h"
#include "support/in_process.h"
#include "support/scratch_dir.h"

namespace zavo::logops {
namespace {

using testing::FakeFileSystem;

constexpr const char* kWaiting =
    "Waiting for another ZAVO run that uses the temporary files of the current directory...\n";
constexpr const char* kGaveUp =
    "Error: another ZAVO run still uses the temporary files of the current directory after 10 "
    "minutes. Nothing done.\n";

// The fake file system, with an action just before the n-th TryLock and at each pause, a user
// that the run acts as, and rights to create files that can be taken away.
class Interleaved : public dos::ForwardingPlatform {
 public:
  explicit Interleaved(FakeFileSystem& fake) : ForwardingPlatform(fake) {}
  dos::Status TryLock(dos::FileId file, bool* taken) override {
    if (++locks == before_lock && at_lock) std::exchange(at_lock, {})();
    return ForwardingPlatform::TryLock(file, taken);
  }
  void Pause(std::int64_t millis) override {
    ++pauses;
    if (at_pause) at_pause(pauses);
    ForwardingPlatform::Pause(millis);
  }
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    if (mode == dos::OpenMode::kCreateNew && create_error != 0) {
      return dos::Status::Error(create_error);
    }
    return ForwardingPlatform::Open(path, mode, file);
  }
  dos::Status OpenAt(dos::FileId directory, std::string_view path, dos::OpenMode mode,
                     dos::FileId* file) override {
    if (mode == dos::OpenMode::kCreateNew && create_error != 0) {
      return dos::Status::Error(create_error);
    }
    return ForwardingPlatform::OpenAt(directory, path, mode, file);
  }
  dos::Status CheckAccess(std::string_view /*path*/, dos::AccessKind /*kind*/) override {
    return may_write ? dos::Status::Ok() : dos::Status::Error(EACCES);
  }
  dos::ProcessUser CurrentUser() override { return user; }

  int locks = 0;
  int before_lock = 0;
  std::function<void()> at_lock;
  int pauses = 0;
  std::function<void(int)> at_pause;
  int create_error = 0;
  bool may_write = true;
  dos::ProcessUser user;  // no owners by default: every owner check passes
};

// Another run's handle on `name` that holds its kernel lock.
dos::File HeldElsewhere(FakeFileSystem& fake, std::string_view name) {
  dos::File file;
  EXPECT_TRUE(dos::File::Open(fake, name, dos::OpenMode::kRead, &file).ok());
  bool taken = false;
  EXPECT_TRUE(fake.TryLock(file.id(), &taken).ok());
  EXPECT_TRUE(taken);
  return file;
}

struct Taken {
  session::Outcome outcome = session::Outcome::kGoOn;
  std::string output;
  std::vector<std::string> names_held;   // the names while the lock was held
  std::vector<std::string> names_after;  // after the release
};

// Takes the current directory's lock on `platform` (over `fake`), then lets go of it.
Taken TakeTemporaryNames(FakeFileSystem& fake, dos::Platform& platform, bool dry_run = false) {
  session::Run run(platform, {.dry_run = dry_run});
  Workspace workspace;
  Taken taken;
  try {
    taken.outcome = LockTemporaryNames(run, workspace);
  } catch (const session::FatalEnd&) {
    taken.outcome = session::Outcome::kEndAtOnce;
  }
  taken.names_held = fake.Names();
  workspace.ReleaseLocks();
  run.FlushOutput();
  taken.output = fake.output;
  taken.names_after = fake.Names();
  return taken;
}

using Names = std::vector<std::string>;

TEST(RunLocksTest, AFreeOrStaleLockFileIsTakenAndRemovedAtTheEnd) {
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale" : "free");
    FakeFileSystem fake;
    fake.Put("CALLER", "x\r\n");
    // A run that ended without removing its lock file left it; no handle holds it now.
    if (stale) fake.Put("ZAVOLCK", "");
    Interleaved platform(fake);
    const Taken taken = TakeTemporaryNames(fake, platform);
    EXPECT_EQ(taken.outcome, session::Outcome::kGoOn);
    EXPECT_EQ(taken.output, "");
    EXPECT_EQ(taken.names_held, (Names{"CALLER", "ZAVOLCK"}));
    EXPECT_EQ(taken.names_after, Names{"CALLER"});
    EXPECT_EQ(platform.pauses, 0);
  }
}

TEST(RunLocksTest, AHeldLockIsWaitedForUntilItGoesOrUntilTheBound) {
  const int pauses_in_bound = static_cast<int>(kLockWaitMillis / kLockRetryMillis);
  const struct {
    const char* name;
    int let_go_at;  // the pause at which the other run ends (0: never)
    bool taken;
  } cases[] = {
      {"let go at the first pause", 1, true},
      {"let go at the last pause of the bound", pauses_in_bound, true},
      {"held beyond the bound", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.Put("ZAVOLCK", "");
    std::optional<dos::File> other(HeldElsewhere(fake, "ZAVOLCK"));
    Interleaved platform(fake);
    platform.at_pause = [&](int pause) {
      if (pause == c.let_go_at) other.reset();
    };
    const Taken taken = TakeTemporaryNames(fake, platform);
    EXPECT_EQ(taken.outcome, c.taken ? session::Outcome::kGoOn : session::Outcome::kFinishRun);
    EXPECT_EQ(taken.output, std::string(kWaiting) + (c.taken ? "" : kGaveUp));
    if (c.taken) {
      EXPECT_EQ(platform.pauses, c.let_go_at);
      EXPECT_EQ(taken.names_after, Names{});  // taken over, and removed at the end
    } else {
      EXPECT_EQ(fake.MonotonicMillis(), kLockWaitMillis);
      EXPECT_EQ(taken.names_after, Names{"ZAVOLCK"});  // the other run's, left alone
    }
  }
}

TEST(RunLocksTest, ANameThatChangesBetweenTheOpenAndTheKernelLockIsTriedAgain) {
  const struct {
    const char* name;
    std::function<void(FakeFileSystem&)> change;
  } cases[] = {
      // The run that held it removed it as it ended: a new file is made.
      {"removed", [](FakeFileSystem& fake) { ASSERT_TRUE(fake.Remove("ZAVOLCK").ok()); }},
      // And another run made a new one in its place, which it then let go of.
      {"replaced",
       [](FakeFileSystem& fake) {
         ASSERT_TRUE(fake.Remove("ZAVOLCK").ok());
         fake.Put("ZAVOLCK", "new");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.Put("ZAVOLCK", "");
    Interleaved platform(fake);
    platform.before_lock = 1;
    platform.at_lock = [&] { c.change(fake); };
    const Taken taken = TakeTemporaryNames(fake, platform);
    EXPECT_EQ(taken.outcome, session::Outcome::kGoOn);
    EXPECT_EQ(taken.output, "");
    EXPECT_EQ(platform.locks, 2);
    EXPECT_EQ(taken.names_held, Names{"ZAVOLCK"});
    EXPECT_EQ(taken.names_after, Names{});
  }
}

TEST(RunLocksTest, TheReleaseRemovesOnlyTheRunsOwnFile) {
  FakeFileSystem fake;
  Interleaved platform(fake);
  session::Run run(platform);
  Workspace workspace;
  ASSERT_EQ(LockTemporaryNames(run, workspace), session::Outcome::kGoOn);
  // Another program put a file of its own under the name meanwhile.
  ASSERT_TRUE(fake.Remove("ZAVOLCK").ok());
  fake.Put("ZAVOLCK", "not the run's");
  workspace.ReleaseLocks();
  EXPECT_EQ(fake.Content("ZAVOLCK"), "not the run's");
}

TEST(RunLocksTest, AFileThatNoRunMadeIsRefusedAndLeftAlone) {
  const struct {
    const char* name;
    bool second_name;
    bool other_owner;
    const char* why;
  } cases[] = {
      {"two names", true, false, "it has 2 names (hard links)"},
      {"another owner", false, true, "it belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.Put("ZAVOLCK", "someone's");
    if (c.second_name) {
      ASSERT_TRUE(fake.Link("ZAVOLCK", "KEEP").ok());
    }
    Interleaved platform(fake);
    // The fake's files belong to user 0.
    if (c.other_owner) platform.user = {.has_owners = true, .user = 7, .group = 7};
    const Taken taken = TakeTemporaryNames(fake, platform);
    EXPECT_EQ(taken.outcome, session::Outcome::kFinishRun);
    EXPECT_EQ(taken.output, std::string("Error: lock file \"ZAVOLCK\" is not one that a ZAVO run "
                                        "made: ") +
                                c.why +
                                ". Remove it when no ZAVO run is working there. Nothing done.\n");
    EXPECT_EQ(fake.Content("ZAVOLCK"), "someone's");
    EXPECT_EQ(platform.locks, 0);
  }
}

#if !defined(_WIN32)
// On the host: a link and a FIFO under the lock file's name, which only the host has.
TEST(RunLocksTest, ALinkOrAFifoUnderTheNameIsRefusedWithoutWaiting) {
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"link", "it is a symbolic link"},
      {"fifo", "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    dir.Write("TARGET", "root's\n");
    const std::string lock = (dir / "ZAVOLCK").string();
    if (std::string(c.name) == "link") {
      ASSERT_EQ(symlink((dir / "TARGET").c_str(), lock.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    }
    testing::TestPlatform platform;
    session::Run run(platform);
    LockFile file(run, dir.path().string() + "/", "ZAVOLCK", "directory");
    EXPECT_EQ(file.Try(run), LockTry::kRefused);
    file.Release();
    run.FlushOutput();
    EXPECT_EQ(platform.output,
              "Error: lock file \"" + lock + "\" is not one that a ZAVO run made: " + c.why +
                  ". Remove it when no ZAVO run is working there. Nothing done.\n");
    struct stat st {};
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(dir.Read("TARGET"), "root's\n");
  }
}
#endif

TEST(RunLocksTest, WithoutTheRightToCreateFilesTheRunGoesOnWithoutTheLock) {
  const struct {
    const char* name;
    int error;
    bool may_write;  // what the directory's rights say
    session::Outcome outcome;
  } cases[] = {
      {"no write right", EACCES, false, session::Outcome::kGoOn},
      {"read-only file system", EROFS, false, session::Outcome::kGoOn},
      // The directory may be written after all: a failure of the system, the fatal line.
      {"refused every time", EACCES, true, session::Outcome::kEndAtOnce},
      {"no space", ENOSPC, true, session::Outcome::kEndAtOnce},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.Put("ZAVOLOG.TMP", "left");
    Interleaved platform(fake);
    platform.create_error = c.error;
    platform.may_write = c.may_write;
    session::Run run(platform);
    Workspace workspace;
    session::Outcome outcome = session::Outcome::kGoOn;
    try {
      outcome = LockTemporaryNames(run, workspace);
    } catch (const session::FatalEnd&) {
      outcome = session::Outcome::kEndAtOnce;
    }
    EXPECT_EQ(outcome, c.outcome);
    // Nothing there is the run's to remove.
    if (outcome == session::Outcome::kGoOn) workspace.RemoveTemporaryFiles(run);
    EXPECT_EQ(fake.Names(), Names{"ZAVOLOG.TMP"});
  }
}

// Windows refuses a create while another run's lock file of that name is being removed: tried
// again a moment later, a few times, without a wait for another run.
TEST(RunLocksTest, ACreateRefusedInAWritableDirectoryIsTriedAgainAFewTimes) {
  for (const int refusals : {1, 9}) {
    SCOPED_TRACE(refusals);
    FakeFileSystem fake;
    Interleaved platform(fake);
    platform.create_error = EACCES;
    int creates = 0;
    platform.at_pause = [&](int) {
      if (++creates == refusals) platform.create_error = 0;
    };
    const Taken taken = TakeTemporaryNames(fake, platform);
    EXPECT_EQ(taken.outcome, session::Outcome::kGoOn);
    EXPECT_EQ(taken.output, "");
    EXPECT_EQ(taken.names_held, Names{"ZAVOLCK"});
    EXPECT_EQ(taken.names_after, Names{});
  }
}

TEST(RunLocksTest, ADryRunCreatesNothingAndWaitsAsTheRealRunWould) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "none there");
    FakeFileSystem fake;
    std::optional<dos::File> other;
    if (held) {
      fake.Put("ZAVOLCK", "");
      other.emplace(HeldElsewhere(fake, "ZAVOLCK"));
    }
    Interleaved interleaved(fake);
    interleaved.at_pause = [&](int) { other.reset(); };
    dos::DryRunPlatform dry(interleaved);
    const Taken taken = TakeTemporaryNames(fake, dry, /*dry_run=*/true);
    EXPECT_EQ(taken.outcome, session::Outcome::kGoOn);
    EXPECT_EQ(taken.output, held ? kWaiting : "");
    EXPECT_EQ(taken.names_held, held ? Names{"ZAVOLCK"} : Names{});
    EXPECT_EQ(taken.names_after, held ? Names{"ZAVOLCK"} : Names{});
  }
}

TEST(RunLocksTest, TheLogsLockFileStandsBesideTheLogUnderItsNameInCapitals) {
  FakeFileSystem fake;
  fake.MakeDirectory("LOGS");
  fake.Put("LOGS/caller.log", "x\r\n");
  Interleaved platform(fake);
  session::Run run(platform);
  Workspace workspace;
  ASSERT_EQ(LockLog(run, workspace, Text("LOGS/caller.log"), Text("LOGS/CALLER.LOG")),
            session::Outcome::kGoOn);
  EXPECT_EQ(fake.Names(), (Names{"LOGS", "LOGS/ZAVOLCK.CALLER.LOG", "LOGS/caller.log"}));
  EXPECT_TRUE(workspace.log_handle());
  workspace.ReleaseLocks();
  EXPECT_EQ(fake.Names(), (Names{"LOGS", "LOGS/caller.log"}));
}

// The log's file is opened once, as its lock is taken: another program that puts a new file under
// the log's name after that leaves the log as it is then, since the run would carry from the file
// it holds into a log it did not read.
TEST(RunLocksTest, ALogSwappedAfterTheRunOpenedItIsLeftAsItIs) {
  const std::string old_log(6 * 64, 'o');
  std::string swapped;
  for (int line = 0; line < 6; ++line) swapped += std::string(70, 's') + "\r\n";
  struct SwapAfterFirstOpen : dos::ForwardingPlatform {
    SwapAfterFirstOpen(FakeFileSystem& fake, std::string content)
        : ForwardingPlatform(fake), fake_(fake), content_(std::move(content)) {}
    dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
      const dos::Status s = ForwardingPlatform::Open(path, mode, file);
      if (path == "CALLER" && mode == dos::OpenMode::kRead && !swapped_) {
        swapped_ = true;
        EXPECT_TRUE(fake_.Remove("CALLER").ok());
        fake_.Put("CALLER", content_);
      }
      return s;
    }
    FakeFileSystem& fake_;
    std::string content_;
    bool swapped_ = false;
  };
  FakeFileSystem fake;
  fake.Put("CALLER", old_log);
  SwapAfterFirstOpen platform(fake, swapped);
  EXPECT_EQ(driver::RunProgram(platform, {"CALLER", "/FIX"}), 1) << fake.output;
  EXPECT_NE(fake.output.find("Error: caller log \"CALLER\" changed while it was being processed."),
            std::string::npos)
      << fake.output;
  EXPECT_EQ(fake.Content("CALLER"), swapped);
  EXPECT_EQ(fake.Names(), Names{"CALLER"});
}

TEST(RunLocksTest, ALockFilesNameIsReservedInAnyCase) {
  const struct {
    const char* file;
    bool refused;
  } cases[] = {
      {"ZAVOLCK", true},   {"zavolck", true},    {"LOGS/ZavoLck.caller", true}, {"ZAVOLCK.", true},
      {"ZAVOLCKS", false}, {"MYZAVOLCK", false}, {"ZAVOLCK.x/LOG", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    FakeFileSystem fake;
    session::Run run(fake);
    EXPECT_EQ(RefuseReservedName(run, "caller log", c.file, c.file),
              c.refused ? session::Outcome::kFinishRun : session::Outcome::kGoOn);
    run.FlushOutput();
    EXPECT_EQ(fake.output, c.refused ? "Error: caller log \"" + std::string(c.file) +
                                           "\" has the name of a lock file (ZAVOLCK or "
                                           "ZAVOLCK.*). Nothing done.\n"
                                     : "");
  }
}

}  // namespace
}  // namespace zavo::logops
