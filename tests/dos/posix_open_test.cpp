// Opening an existing file opens a regular file only: a FIFO, a device, a socket or a directory
// under the name is refused at once, in every mode, however long no other program opens the
// FIFO's other end; a regular file opened reads and writes as a blocking one. The read that
// follows no link refuses a symbolic link in the last part of the name and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "dos/platform.h"
#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

namespace fs = std::filesystem;

// The error of opening `path` in `mode` (0 for success), found in a child process that a
// blocking open cannot keep past a few seconds: it ends by its alarm then, and the test fails.
int OpenErrorInAChild(const fs::path& path, OpenMode mode) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(5);
    FileId file = -1;
    const Status s = HostPlatform().Open(path.string(), mode, &file);
    _exit(s.host_error() & 0xFF);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the open was still waiting when its alarm ended it";
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A Unix socket bound to `path`.
void MakeSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
}

constexpr OpenMode kExistingModes[] = {OpenMode::kRead, OpenMode::kReadNoFollow,
                                       OpenMode::kReadWrite, OpenMode::kAppend};

TEST(PosixOpenTest, AnythingButARegularFileIsRefusedAtOnceInEveryMode) {
  testing::ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
  fs::create_directory(dir / "DIR");
  ASSERT_TRUE(testing::MakeSymbolicLink(dir / "FIFO", dir / "TO_FIFO"));
  MakeSocket(dir / "SOCKET");
  const struct {
    fs::path path;
    int error;
    int error_not_following;  // for kReadNoFollow
  } cases[] = {
      {dir / "FIFO", EPERM, EPERM},   {"/dev/null", EPERM, EPERM},
      {dir / "DIR", EISDIR, EISDIR},  {dir / "TO_FIFO", EPERM, ELOOP},
      {dir / "SOCKET", ENXIO, ENXIO},  // the system refuses to open a socket itself
  };
  for (const auto& c : cases) {
    for (const OpenMode mode : kExistingModes) {
      SCOPED_TRACE(c.path.string() + " in mode " + std::to_string(static_cast<int>(mode)));
      EXPECT_EQ(OpenErrorInAChild(c.path, mode),
                mode == OpenMode::kReadNoFollow ? c.error_not_following : c.error);
    }
  }
}

TEST(PosixOpenTest, ARegularFileOpensBlockingAndTheReadThatFollowsNoLinkRefusesOnlyALink) {
  testing::ScratchDir dir;
  dir.Write("LOG", "content\r\n");
  ASSERT_TRUE(testing::MakeSymbolicLink(dir / "LOG", dir / "LINK"));
  fs::create_directory(dir / "SUB");
  dir.Write("SUB/LOG", "below\r\n");
  ASSERT_TRUE(testing::MakeSymbolicLink(dir / "SUB", dir / "TO_SUB"));
  const struct {
    std::string name;
    OpenMode mode;
    int error;
  } cases[] = {
      {"LOG", OpenMode::kRead, 0},
      {"LOG", OpenMode::kReadNoFollow, 0},
      {"LOG", OpenMode::kReadWrite, 0},
      {"LOG", OpenMode::kAppend, 0},
      {"LINK", OpenMode::kRead, 0},
      {"LINK", OpenMode::kReadNoFollow, ELOOP},
      {"TO_SUB/LOG", OpenMode::kReadNoFollow, 0},  // a link in a directory part is followed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " in mode " + std::to_string(static_cast<int>(c.mode)));
    FileId file = -1;
    const Status s = HostPlatform().Open((dir / c.name).string(), c.mode, &file);
    EXPECT_EQ(s.host_error(), c.error);
    if (!s.ok()) continue;
    EXPECT_EQ(fcntl(file, F_GETFL) & O_NONBLOCK, 0);
    std::string bytes(16, '\0');
    std::size_t got = 0;
    EXPECT_TRUE(HostPlatform().Read(file, bytes.data(), bytes.size(), &got).ok());
    EXPECT_GT(got, 0u);
    EXPECT_TRUE(HostPlatform().Close(file).ok());
  }
}

// Another run holds off the opens of the log (a lease) for a moment: an open of it waits for the
// release, as it always did, and does not fail because it was asked not to wait on a FIFO.
TEST(PosixOpenTest, AnOpenWaitsForAnotherProcesssHoldOnOpens) {
  testing::ScratchDir dir;
  dir.Write("LOG", "content\r\n");
  Platform& platform = HostPlatform();
  FileId holder = -1;
  ASSERT_TRUE(platform.Open((dir / "LOG").string(), OpenMode::kReadWrite, &holder).ok());
  const Status held = platform.HoldOpens(holder);
  if (!held.ok()) {
    (void)platform.Close(holder);
    GTEST_SKIP() << "this file system holds no opens here (" << ErrorText(held.host_error()) << ")";
  }
  for (const OpenMode mode : kExistingModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    if (mode != kExistingModes[0]) {
      ASSERT_TRUE(platform.HoldOpens(holder).ok());
    }
    const pid_t child = fork();
    if (child == 0) {
      alarm(5);
      FileId file = -1;
      _exit(platform.Open((dir / "LOG").string(), mode, &file).host_error() & 0xFF);
    }
    // The child's open waits: the hold reads as broken; it ends with the release.
    bool holding = true;
    while (holding) ASSERT_TRUE(platform.HoldsOpens(holder, &holding).ok());
    ASSERT_TRUE(platform.ReleaseOpens(holder).ok());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ErrorText(WEXITSTATUS(status));
  }
  EXPECT_TRUE(platform.Close(holder).ok());
}

}  // namespace
}  // namespace zavo::dos
