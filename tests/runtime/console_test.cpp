// Standard output: exact bytes into a file, and on a terminal nothing held back longer than
// the gathering delay.
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dos/forwarding_platform.h"

namespace zavo::dos {
namespace {

// The host's line end: LF on POSIX, CR LF on Windows.
const std::string kEnd(Console::kLineEnd);

class ConsolePlatform : public ForwardingPlatform {
 public:
  explicit ConsolePlatform(bool terminal)
      : ForwardingPlatform(HostPlatform()), terminal(terminal) {}
  Status WriteConsole(std::string_view data) override {
    writes.emplace_back(data);
    return Status::Ok();
  }
  bool ConsoleIsTerminal() override { return terminal; }
  std::int64_t MonotonicMillis() override { return now; }

  bool terminal;
  std::int64_t now = 1000;
  std::vector<std::string> writes;
};

TEST(ConsoleTest, IntoAFileTheBytesAreGatheredUntilFlushed) {
  ConsolePlatform platform(false);
  Console console(platform);
  ASSERT_TRUE(console.Write("Working.").ok());
  ASSERT_TRUE(console.Write(".\b \b").ok());
  ASSERT_TRUE(console.WriteLine(" Done.").ok());
  EXPECT_TRUE(platform.writes.empty());
  ASSERT_TRUE(console.Flush().ok());
  EXPECT_EQ(platform.writes, std::vector<std::string>{"Working..\b \b Done." + kEnd});
}

TEST(ConsoleTest, OnATerminalLineEndsGoAtOnceAndDotsWithinTheDelay) {
  ConsolePlatform platform(true);
  Console console(platform);
  ASSERT_TRUE(console.WriteLine("Title...").ok());
  EXPECT_EQ(platform.writes, std::vector<std::string>{"Title..." + kEnd});
  ASSERT_TRUE(console.Write("Working.").ok());
  platform.now += Console::kTerminalDelayMillis - 1;
  ASSERT_TRUE(console.Write(".").ok());
  EXPECT_EQ(platform.writes.size(), 1u);  // still gathering
  EXPECT_TRUE(console.LineOpen());
  platform.now += 1;
  ASSERT_TRUE(console.Write(".").ok());
  EXPECT_EQ(platform.writes.back(), "Working...");
  ASSERT_TRUE(console.Write(".").ok());
  ASSERT_TRUE(console.WriteLine(" Done.").ok());
  EXPECT_EQ(platform.writes.back(), ". Done." + kEnd);
  EXPECT_FALSE(console.LineOpen());
}

// Before a call that may block, a terminal gets what is gathered at once; a file or a pipe keeps
// its large blocks. A failure then comes back from the next write.
TEST(ConsoleTest, BeforeABlockingCallATerminalGetsWhatIsGathered) {
  for (const bool terminal : {true, false}) {
    ConsolePlatform platform(terminal);
    Console console(platform);
    ASSERT_TRUE(console.Write("Working.").ok());
    console.FlushBeforeBlocking();
    EXPECT_EQ(platform.writes,
              terminal ? std::vector<std::string>{"Working."} : std::vector<std::string>{})
        << terminal;
    console.FlushBeforeBlocking();  // nothing gathered: nothing written
    EXPECT_EQ(platform.writes.size(), terminal ? 1u : 0u);
  }
  class FailingTerminal : public ConsolePlatform {
   public:
    FailingTerminal() : ConsolePlatform(true) {}
    Status WriteConsole(std::string_view) override { return Status::Error(EPIPE); }
  } failing;
  Console console(failing);
  ASSERT_TRUE(console.Write("Working.").ok());
  console.FlushBeforeBlocking();
  EXPECT_EQ(console.Write(".").host_error(), EPIPE);
  EXPECT_EQ(console.Flush().host_error(), EPIPE);
}

}  // namespace
}  // namespace zavo::dos
