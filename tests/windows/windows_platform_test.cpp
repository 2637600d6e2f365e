// The Windows platform's own behaviour: the interpreter's command line and the child's
// completion code, error numbers, names, the read-only attribute, the handles a replacement lets
// go of, the environment in any letter case, and whole runs of zavo.exe against a log that
// another program holds open or appends to just before the replacement, device names and the
// console's CR LF.
#include "dos/windows_platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef WriteConsole

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver/run_program.h"
#include "runtime/environment.h"
#include "support/age_rule_example.h"
#include "support/console_text.h"
#include "support/fault_injection.h"
#include "support/host_shell.h"
#include "support/in_process.h"
#include "support/log_text.h"
#include "support/scratch_dir.h"
#include "support/zavo_process.h"

namespace zavo::dos {
namespace {

using testing::ScratchDir;

TEST(WindowsPlatformTest, InterpreterCommandLineLetsCmdKeepTheCommandAsWritten) {
  struct Case {
    const char* interpreter;
    const char* command;
    const char* line;
  };
  const Case cases[] = {
      {R"(C:\Windows\system32\cmd.exe)", R"(tar -rf "ARC 0192.TAR" LIB.LOG)",
       R"("C:\Windows\system32\cmd.exe" /S /C "tar -rf "ARC 0192.TAR" LIB.LOG")"},
      {R"(c:\tools\CMD)", "exit /b 3", R"("c:\tools\CMD" /S /C "exit /b 3")"},
      {"C:/Windows/System32/Cmd.Exe", "x", R"("C:/Windows/System32/Cmd.Exe" /S /C "x")"},
      // Another interpreter gets DOS's own tail.
      {R"(C:\4NT\4NT.EXE)", R"(copy "a b" c)", R"("C:\4NT\4NT.EXE" /C copy "a b" c)"},
      {R"(C:\bin\cmdx.exe)", "x", R"("C:\bin\cmdx.exe" /C x)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsPlatform::InterpreterCommandLine(c.interpreter, c.command), c.line);
  }
}

TEST(WindowsPlatformTest, CompletionCodeIsTheWholeExitCode) {
  // 9009 is cmd's "not recognized"; its low byte (49) or that of 256 (0) would be another code.
  for (const std::uint32_t exit_code : {0u, 3u, 255u, 256u, 9009u, 65536u}) {
    std::uint32_t completion = 0xFFFF;
    ASSERT_TRUE(HostPlatform()
                    .RunCommand(testing::ShellPath(), "exit " + std::to_string(exit_code), 0777,
                                &completion)
                    .ok());
    EXPECT_EQ(completion, exit_code);
  }
}

TEST(WindowsPlatformTest, QuotesAndBlanksReachTheInterpreterAsWritten) {
  ScratchDir dir;
  const std::string out = (dir / "OUT.TXT").string();
  const std::string command = R"(echo "two  words" "x">")" + out + "\"";
  std::uint32_t completion = 0xFFFF;
  ASSERT_TRUE(HostPlatform().RunCommand(testing::ShellPath(), command, 0777, &completion).ok());
  EXPECT_EQ(completion, 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "\"two  words\" \"x\"\r\n");
}

TEST(WindowsPlatformTest, ErrorsCarryTheSystemCodeAsTheDosNumber) {
  ScratchDir dir;
  dir.Write("HELD", "x");
  HANDLE held = CreateFileW((dir / "HELD").wstring().c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  struct Case {
    std::string path;
    OpenMode mode;
    int host_error;
    int dos_error;
  };
  const std::string base = dir.path().string() + "\\";
  const Case cases[] = {
      {base + "MISSING", OpenMode::kRead, ENOENT, 2},
      {base + "NODIR\\FILE", OpenMode::kRead, ENOTDIR, 3},
      {base + "HELD", OpenMode::kRead, EACCES, 32},  // a sharing violation
      {base + "HELD", OpenMode::kCreateNew, EEXIST, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileId file = -1;
    const Status s = HostPlatform().Open(c.path, c.mode, &file);
    EXPECT_EQ(s.host_error(), c.host_error);
    EXPECT_EQ(s.dos_error(), c.dos_error);
    EXPECT_EQ(DosErrorNumber(s, IoDirection::kOther), c.dos_error);
  }
  CloseHandle(held);
}

TEST(WindowsPlatformTest, NamesInAnyCaseWithEitherSeparator) {
  ScratchDir dir;
  dir.Write("Sub/Caller.Log", "x");
  const std::string base = dir.path().string();
  FileInfo info;
  for (const std::string& name :
       {base + "/SUB/CALLER.LOG", base + "\\sub\\caller.log", base + "/sUb\\cAlLeR.lOg"}) {
    EXPECT_TRUE(HostPlatform().StatPath(name, &info).ok()) << name;
    EXPECT_EQ(info.kind, FileKind::kRegular);
    EXPECT_EQ(info.size, 1);
  }
}

TEST(WindowsPlatformTest, ReadOnlyAttributeMakesAFileReadOnly) {
  ScratchDir dir;
  dir.Write("LOCKED", "keep");
  dir.Write("NEW", "new");
  testing::MakeReadOnly(dir / "LOCKED");
  const std::string locked = (dir / "LOCKED").string();
  FileInfo info;
  ASSERT_TRUE(HostPlatform().StatPath(locked, &info).ok());
  EXPECT_FALSE(info.owner_writable);
  FileId file = -1;
  EXPECT_EQ(HostPlatform().Open(locked, OpenMode::kReadWrite, &file).host_error(), EACCES);
  EXPECT_EQ(HostPlatform().Remove(locked).host_error(), EACCES);
  EXPECT_EQ(
      HostPlatform().Rename((dir / "NEW").string(), locked, RenameMode::kReplace).host_error(),
      EACCES);
  EXPECT_EQ(dir.Read("LOCKED"), "keep");
}

TEST(WindowsPlatformTest, RenameNeverReplacesButTheReplacementDoes) {
  ScratchDir dir;
  dir.Write("A", "a");
  dir.Write("B", "b");
  const std::string a = (dir / "A").string();
  const std::string b = (dir / "B").string();
  const Status refused = HostPlatform().Rename(a, b, RenameMode::kNoReplace);
  EXPECT_EQ(refused.host_error(), EEXIST);
  EXPECT_EQ(DosErrorNumber(refused, IoDirection::kOther), 5);
  EXPECT_EQ(dir.Read("B"), "b");
  ASSERT_TRUE(HostPlatform().Rename(a, b, RenameMode::kReplace).ok());
  EXPECT_EQ(dir.Read("B"), "a");
  EXPECT_FALSE(dir.Exists("A"));
}

// Appends `bytes` to `file` as a board does: opened for appending, sharing reading and writing
// (not deletion), written in one write, closed.
void BoardAppends(const std::filesystem::path& file, const std::string& bytes) {
  HANDLE board =
      CreateFileW(file.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(
      ::WriteFile(board, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(board);
}

std::string ReadWhole(Platform& host, FileId file) {
  std::int64_t position = 0;
  EXPECT_TRUE(host.Seek(file, 0, SeekFrom::kStart, &position).ok());
  std::string bytes;
  char buffer[256];
  std::size_t got = 0;
  while (host.Read(file, buffer, sizeof buffer, &got).ok() && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Windows replaces no open file, so the replacement lets go of this program's own handles to
// it; each is opened again on its file, at its position: through the second name that Link gave
// the file once it is replaced (so what a board appended to it just before is still read), and
// through its own name when the replacement fails. The names of a directory are listed.
TEST(WindowsPlatformTest, HandlesOnAReplacedFileReadOnThroughItsSecondName) {
  ScratchDir dir;
  dir.Write("CALLER", "old\r\n");
  dir.Write("NEW", "new\r\n");
  dir.Write("NEWER", "newer\r\n");
  Platform& host = HostPlatform();
  const std::string log = (dir / "CALLER").string();
  const std::string kept = (dir / "KEPT").string();
  FileId held = -1;
  ASSERT_TRUE(host.Open(log, OpenMode::kRead, &held).ok());
  std::int64_t position = 0;
  ASSERT_TRUE(host.Seek(held, 2, SeekFrom::kStart, &position).ok());
  ASSERT_TRUE(host.Link(log, kept).ok());
  EXPECT_EQ(host.Link(log, kept).host_error(), EEXIST);
  BoardAppends(dir / "CALLER", "board\r\n");

  // A board holding the log: the replacement fails, and the handle reads on where it was.
  HANDLE board = CreateFileW((dir / "CALLER").wstring().c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  EXPECT_EQ(host.Rename((dir / "NEWER").string(), log, RenameMode::kReplace).host_error(), EACCES);
  CloseHandle(board);
  char two[2];
  std::size_t got = 0;
  ASSERT_TRUE(host.Read(held, two, 2, &got).ok());
  EXPECT_EQ(std::string(two, got), "d\r");

  ASSERT_TRUE(host.Rename((dir / "NEW").string(), log, RenameMode::kReplace).ok());
  EXPECT_EQ(dir.Read("CALLER"), "new\r\n");
  EXPECT_EQ(ReadWhole(host, held), "old\r\nboard\r\n");
  FileInfo through_handle;
  FileInfo through_name;
  ASSERT_TRUE(host.StatHandle(held, &through_handle).ok());
  ASSERT_TRUE(host.StatPath(kept, &through_name).ok());
  EXPECT_EQ(through_handle.inode, through_name.inode);
  // The second name goes while the handle still reads the file.
  ASSERT_TRUE(host.Remove(kept).ok());
  EXPECT_EQ(ReadWhole(host, held), "old\r\nboard\r\n");
  ASSERT_TRUE(host.Close(held).ok());

  std::vector<std::string> names;
  ASSERT_TRUE(host.ListNames(dir.path().string() + "\\", &names).ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CALLER", "NEWER"}));
}

// A lock belongs to its handle: a second handle to the same file or directory (in this process
// too) cannot take it, and it is free again once the holder is closed. Reading and writing the
// locked file are not stopped.
TEST(WindowsPlatformTest, LocksBelongToTheirHandle) {
  ScratchDir dir;
  dir.Write("CALLER", "x");
  Platform& host = HostPlatform();
  const std::string log = (dir / "CALLER").string();
  const auto open_file = [&](FileId* file) { return host.Open(log, OpenMode::kRead, file); };
  const auto open_directory = [&](FileId* file) {
    return host.OpenDirectory(dir.path().string(), file);
  };
  for (const auto& open : {std::function<Status(FileId*)>(open_file),
                           std::function<Status(FileId*)>(open_directory)}) {
    FileId first = -1;
    FileId second = -1;
    ASSERT_TRUE(open(&first).ok());
    ASSERT_TRUE(open(&second).ok());
    bool taken = false;
    ASSERT_TRUE(host.TryLock(first, &taken).ok());
    EXPECT_TRUE(taken);
    ASSERT_TRUE(host.TryLock(second, &taken).ok());
    EXPECT_FALSE(taken);
    ASSERT_TRUE(host.Close(first).ok());
    ASSERT_TRUE(host.TryLock(second, &taken).ok());
    EXPECT_TRUE(taken);
    EXPECT_EQ(dir.Read("CALLER"), "x");
    ASSERT_TRUE(host.Close(second).ok());
  }
}

// An append handle writes at the end of the file as it is when it writes, after what another
// program appended since the open.
TEST(WindowsPlatformTest, AppendWritesAtTheEndAsItIsThen) {
  ScratchDir dir;
  dir.Write("CALLER", "old\r\n");
  FileId file = -1;
  ASSERT_TRUE(HostPlatform().Open((dir / "CALLER").string(), OpenMode::kAppend, &file).ok());
  std::int64_t position = 0;
  ASSERT_TRUE(HostPlatform().Seek(file, 0, SeekFrom::kStart, &position).ok());
  {
    std::ofstream other(dir / "CALLER", std::ios::binary | std::ios::app);
    other << "other\r\n";
  }
  ASSERT_TRUE(HostPlatform().Write(file, "mine\r\n", 6).ok());
  ASSERT_TRUE(HostPlatform().Close(file).ok());
  EXPECT_EQ(dir.Read("CALLER"), "old\r\nother\r\nmine\r\n");
}

TEST(WindowsPlatformTest, FreeSpaceIsPositive) {
  std::int64_t bytes = -1;
  ASSERT_TRUE(HostPlatform().FreeSpace("", &bytes).ok());
  EXPECT_GT(bytes, 0);
}

TEST(WindowsPlatformTest, EnvironmentNamesAreFoundInAnyLetterCase) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZaVo_Test_Name", L"found"));
  EXPECT_EQ(LookupEnvironment(HostPlatform(), "ZAVO_TEST_NAME").View(), "found");
  EXPECT_EQ(LookupEnvironment(HostPlatform(), "zavo_test_name").View(), "found");
  SetEnvironmentVariableW(L"ZaVo_Test_Name", nullptr);
  // Windows spells it "ComSpec".
  EXPECT_FALSE(LookupEnvironment(HostPlatform(), "COMSPEC").Empty());
}

}  // namespace
}  // namespace zavo::dos

namespace zavo::testing {
namespace {

TEST(WindowsPlatformRunTest, ConsoleLinesEndInCrLf) {
  ScratchDir dir;
  dir.Write("CALLER", NumberedLog(5));
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/FIX"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.written.find("\r\n"), std::string::npos);
  for (std::size_t i = result.written.find('\n'); i != std::string::npos;
       i = result.written.find('\n', i + 1)) {
    ASSERT_TRUE(i > 0 && result.written[i - 1] == '\r') << "a bare LF at byte " << i;
  }
  EXPECT_EQ(ConsoleText(result.written), result.output);
}

const std::string kMoveCommandFile =
    std::string(HostCommands().archive) + "\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n";

// The host's environment with COMSPEC spelled `name`.
std::vector<std::string> EnvironmentWithComspecAs(const std::string& name) {
  std::vector<std::string> environment = {name + "=" + ShellPath(), "TZ=UTC"};
  for (const std::string& entry : ShellEnvironment()) {
    if (!entry.starts_with("COMSPEC=")) environment.push_back(entry);
  }
  return environment;
}

// The parameters come from the Unicode command line in the OEM code page: a message with blanks,
// quotes and a code page byte (0x84, a-umlaut in code page 437) reaches the log as those bytes.
TEST(WindowsPlatformRunTest, ParametersArriveInTheOemCodePage) {
  ScratchDir dir;
  const std::string log = NumberedLog(5);
  dir.Write("CALLER", log);
  const ProcessResult result =
      RunZavo(dir.path(), {"CALLER", "/APPEND", "/NOINFO", "D\x84t \"check\"", "two  blanks"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Read("CALLER"), log + Record("      ZAVO: D\x84t \"check\" two  blanks"));
}

TEST(WindowsPlatformRunTest, ComSpecIsFoundInAnyLetterCase) {
  for (const std::string name : {"ComSpec", "comspec", "COMSPEC"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    dir.Write("CALLER", Records(AgeRuleExampleLines()));
    dir.Write("MOVE.CMD", kMoveCommandFile);
    const std::vector<std::string> environment = EnvironmentWithComspecAs(name);
    const ProcessResult result =
        RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"}, &environment);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(result.output.ends_with("\"...\n" + ExitLine(0))) << result.output;
    EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
  }
}

TEST(WindowsPlatformRunTest, DeviceNameAsTheLogIsNoLog) {
  for (const char* device : {"NUL", "nul", "CON", "AUX", "COM1"}) {
    SCOPED_TRACE(device);
    ScratchDir dir;
    const ProcessResult result = RunZavo(dir.path(), {device, "/FIX"});
    std::string shown(device);
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(result.output.ends_with("Error: caller log \"" + shown +
                                        "\" not found. Nothing done.\n" + ExitLine(1)))
        << result.output;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(WindowsPlatformRunTest, DeviceNameAsTheArchiveTakesTheCommandAndKeepsTheLibraryLog) {
  ScratchDir dir;
  dir.Write("CALLER", Records(AgeRuleExampleLines()));
  dir.Write("MOVE.CMD", std::string(HostCommands().archive) + "\r\nNUL\r\nLIBmmddyy.LOG\r\n");
  const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/MOVE", "7", "MOVE.CMD"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::string command = WithNames(HostCommands().archive, "NUL", "LIB010292.LOG");
  EXPECT_NE(result.output.find(std::string("Shelling to execute: \"").append(command)),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.Read("CALLER"), Records(kKeptPart));
  EXPECT_EQ(dir.Read("LIB010292.LOG"), Records(kOldPart));
}

// A log that another program (the BBS) holds open is never replaced, whatever it lets others
// do with the file: the replacement fails with DOS error 5, the log stays whole, and what the
// holder writes afterwards lands in it. The rewritten copy stays in ZAVOLOG.TMP for the next
// run's clean-up.
TEST(WindowsPlatformRunTest, LogHeldOpenUnderEachShareModeIsNotReplaced) {
  const std::pair<const char*, DWORD> shares[] = {
      {"read", FILE_SHARE_READ},
      {"read and write", FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"read, write and delete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}};
  for (const auto& [title, share] : shares) {
    SCOPED_TRACE(title);
    ScratchDir dir;
    const std::string log = Records(AgeRuleExampleLines());
    dir.Write("CALLER", log);
    HANDLE holder = CreateFileW((dir / "CALLER").wstring().c_str(), GENERIC_WRITE, share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const ProcessResult result = RunZavo(dir.path(), {"CALLER", "/PURGE", "7"});
    const std::string later = Record("01-15-92 (14:06)  A LATER CALLER");
    SetFilePointer(holder, 0, nullptr, FILE_END);
    DWORD written = 0;
    const bool wrote =
        ::WriteFile(holder, later.data(), static_cast<DWORD>(later.size()), &written, nullptr) != 0;
    CloseHandle(holder);
    ASSERT_TRUE(wrote);
    // Windows names no writer: the note gives the system's reason.
    EXPECT_TRUE(
        result.output.ends_with("Runtime error 5 at delete CALLER.\nNote: caller log "
                                "\"CALLER\" could not be replaced: Permission denied.\n"))
        << result.output;
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(dir.Read("CALLER"), log + later);
  }
}

const std::string kBoardCall = Record("01-12-92 (14:06) (1) A CALLER WHILE ZAVO RAN");

// The host platform with a fixed clock; a board appends a record to the log just before the
// run replaces it, through its own handle, and optionally the run ends (as a killed process
// ends) at its first look for writers of the replaced log, before the carry.
class BoardAtReplacementPlatform : public TestPlatform {
 public:
  BoardAtReplacementPlatform(std::filesystem::path log, bool end_before_carry)
      : log_(std::move(log)), end_before_carry_(end_before_carry) {
    fixed_now = At(1992, 1, 12, 14, 5);
  }
  dos::Status Rename(std::string_view from, std::string_view to, dos::RenameMode mode) override {
    if (mode == dos::RenameMode::kReplace && !appended_) {
      appended_ = true;
      dos::BoardAppends(log_, kBoardCall);
      armed_ = end_before_carry_;
    }
    return TestPlatform::Rename(from, to, mode);
  }
  dos::Status FindWriters(dos::FileId file, bool* found) override {
    if (armed_) {
      armed_ = false;
      throw SimulatedCrash{0};
    }
    return TestPlatform::FindWriters(file, found);
  }

 private:
  std::filesystem::path log_;
  bool end_before_carry_;
  bool appended_ = false;
  bool armed_ = false;
};

// A record that a board appends just before the replacement reaches the new log: carried by the
// run, or by the next run when the run ended before its carry, which says so.
TEST(WindowsPlatformRunTest, RecordAppendedJustBeforeTheReplacementIsCarried) {
  struct Case {
    std::vector<std::string> arguments;
    std::string kept;
  };
  const Case cases[] = {
      {{"CALLER", "/FIX"}, Records(AgeRuleExampleLines())},
      {{"CALLER", "/PURGE", "7"}, Records(kKeptPart)},
      {{"CALLER", "/MOVE", "7", "MOVE.CMD"}, Records(kKeptPart)},
  };
  for (const Case& c : cases) {
    for (const bool ended : {false, true}) {
      SCOPED_TRACE(c.arguments[1] + (ended ? ", ended before the carry" : ""));
      ScratchDir dir;
      // One line short of the grid, so that /FIX has something to do.
      dir.Write("CALLER", Records(AgeRuleExampleLines()).substr(0, 64 * 9 - 3) + "\r\n");
      if (c.arguments[1] != "/FIX") dir.Write("CALLER", Records(AgeRuleExampleLines()));
      dir.Write("MOVE.CMD",
                std::string(HostCommands().archive) + "\r\nARCmmyy.ZIP\r\n" + "LIBmmddyy.LOG\r\n");
      BoardAtReplacementPlatform platform(dir / "CALLER", ended);
      if (ended) {
        EXPECT_THROW(RunInDirectory(dir.path(), platform, c.arguments), SimulatedCrash);
        TestPlatform next;
        const RunResult result = RunInDirectory(dir.path(), next, {"CALLER", "/FIX"});
        EXPECT_NE(result.output.find("Note: records left in \"ZAVOREC."), std::string::npos)
            << result.output;
      } else {
        const RunResult result = RunInDirectory(dir.path(), platform, c.arguments);
        EXPECT_EQ(result.exit_code, 0) << result.output;
      }
      EXPECT_EQ(dir.Read("CALLER"), c.kept + kBoardCall);
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("ZAVOREC."));
      }
    }
  }
}

}  // namespace
}  // namespace zavo::testing
