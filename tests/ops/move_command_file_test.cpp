// Reading the move command file: every fault in the order of the checks, and what a good file
// gives the engine, on real files in a scratch directory with a fixed clock.
#include "ops/move_command_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "datetime/calendar.h"
#include "ops/move_command_parse.h"
#include "session/outcome.h"
#include "session/run.h"
#include "support/in_process.h"
#include "support/scratch_dir.h"

namespace zavo::logops {
namespace {

using testing::At;
using testing::ScratchDir;
using testing::TestPlatform;

// The warning shows the default name in capitals, while the file looked up and named afterwards is
// "move.cmd". Where the file system tells case apart, a test must create the lower-case name.
const std::string kDefaultWarning =
    "Warning: no move command file specified. Using default: \"MOVE.CMD\"\n";
const std::string kGoodFile = "PACKER a $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG\r\n";

// The test platform with two faults on demand: the open of one name refused, every read failing.
class CommandFilePlatform : public TestPlatform {
 public:
  // Compared with the whole path exactly as the reader passes it. Left empty, it lets every named
  // file through.
  std::string refused_open;
  bool reads_fail = false;

  // The refusal comes before the base class is asked, so nothing is opened and `file` is left
  // unset. The file itself still exists, which separates "could not open" from "not found".
  dos::Status Open(std::string_view path, dos::OpenMode mode, dos::FileId* file) override {
    if (path == refused_open) return dos::Status::Error(EACCES);
    return TestPlatform::Open(path, mode, file);
  }
  // Fails the reads of every file, not only the command file. Opening still works, so the fault
  // first shows when the reader asks for bytes.
  dos::Status Read(dos::FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    if (reads_fail) return dos::Status::Error(EIO);
    return TestPlatform::Read(file, buffer, size, got);
  }
};

// A read ends in one of two ways: it returns an outcome, or it throws the fatal end. `exit_code`
// belongs to the second way only, and `outcome` keeps its initial kGoOn there, so a test must look
// at `fatal` before it trusts `outcome`.
struct ReadResult {
  std::string output;
  session::Outcome outcome = session::Outcome::kGoOn;  // when the reader returned
  bool fatal = false;  // the reader ended the run through the fatal line instead
  int exit_code = 0;   // of the fatal line
  int exit_level = 0;
};

// Each test runs in its own scratch directory as the current directory, on 15 January 1992.
class MoveCommandFileTest : public ::testing::Test {
 protected:
  // The setup's close could throw only on a simulated crash, which these tests have none of.
  ~MoveCommandFileTest() noexcept override = default;
  // The tests use relative names such as "cmdfile" and "MOVELOG.TMP", so the scratch directory
  // must be the current one before anything is read. The old directory is saved first, since it
  // cannot be found again after the change. The clock decides what the name pictures expand to.
  void SetUp() override {
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    platform_.fixed_now = At(1992, 1, 15, 10, 30);
  }
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow. This runs before `dir_` is destroyed; Windows would not remove a directory that is
  // still the current one.
  void TearDown() override { std::filesystem::current_path(previous_directory_); }

  // Calls ReadMoveCommandFile as for the command line "CALLER /MOVE 30" and `more` parameters.
  ReadResult Read(const std::vector<std::string>& more = {"cmdfile"}) {
    // Each call has a run of its own, so the exit level starts afresh. The platform's output is
    // not cleared here: a second call in one test would also return the text of the first.
    session::Run run(platform_);
    Workspace workspace;
    ReadResult result;
    try {
      // An empty `more` becomes nullopt, the command line without parameter 4, which makes the
      // reader fall back to its default file.
      result.outcome = ReadMoveCommandFile(
          run, workspace, more.empty() ? std::nullopt : std::optional<std::string_view>(more[0]),
          setup_);
      // Messages may still be held in the run when the reader returns, so they are flushed before
      // the output is compared. The flush stands inside the try, so that a fatal end from it is
      // recorded as well.
      run.FlushOutput();
    } catch (const session::FatalEnd& end) {
      result.fatal = true;
      result.exit_code = end.exit_code;
    }
    // Taken after both ways out, since a fatal end has printed its line too.
    result.output = platform_.output;
    result.exit_level = run.exit_level();
    return result;
  }

  // Names only, without contents or subdirectories. The set makes two listings comparable whatever
  // order the directory gives them in.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // The order of these three members matters. `setup_` is built on `platform_`, so the platform
  // must come first and outlive it, and the directory goes last, after the setup has let go of its
  // open move log. The setup is a member, not a local of Read, so that tests can look at what the
  // reader filled in.
  ScratchDir dir_;
  CommandFilePlatform platform_;
  MoveSetup setup_{platform_};

 private:
  std::filesystem::path previous_directory_;
};

// One faulty command file and the exact text expected for it. An empty `content` is an existing
// file of no bytes, which is another case than nullptr.
struct FaultCase {
  const char* name;
  const char* content;    // of "cmdfile"; nullptr: no such file
  const char* message;    // after "Error: "
  const char* note = "";  // the line after it, after "Note: ", when there is one
};

// Command files whose command would pass 255 characters once the names are filled in.
const std::string kCommandOver255WithTheArchiveName =
    "$#" + std::string(250, 'x') + "\r\nARCmmyy.PAK\r\nLIB.LOG\r\n";
// The "#" is character 254 of 254. Replacing "$" by the 11 characters of "ARC0192.PAK" moves it to
// 264, beyond the limit. The fault must then be the length, not a missing "#", which a command cut
// at 255 would seem to have.
const std::string kHashPushedPast255 =
    "$" + std::string(252, 'x') + "#\r\nARCmmyy.PAK\r\nLIB.LOG\r\n";
// This one passes the first replacement and fails the second: 245 characters become 245 - 1 + 11 =
// 255 with the archive name, which still fits, and 255 - 1 + 2 = 256 with "LI" for the "#".
const std::string kCommandOver255WithTheLibraryName =
    "$#" + std::string(243, 'x') + "\r\nARCmmyy.PAK\r\nLI\r\n";

const FaultCase kFaultCases[] = {
    {"Missing", nullptr, "move command file \"cmdfile\" not found."},
    {"EmptyFile", "", "archive file not specified in move command file.",
     "line 2 of move command file \"cmdfile\", the archive name, is missing: the file is empty."},
    {"OnlyLineOne", "PACK $ #\r\n", "archive file not specified in move command file.",
     "line 2 of move command file \"cmdfile\", the archive name, is missing: the file ends after "
     "line 1."},
    {"EmptyLineTwo", "PACK $ #\r\n\r\nLIB.LOG\r\n",
     "archive file not specified in move command file.",
     "line 2 of move command file \"cmdfile\", the archive name, is empty."},
    {"EmptyLineTwoBeatsMissingDollar", "PACK #\r\n",
     "archive file not specified in move command file.",
     "line 2 of move command file \"cmdfile\", the archive name, is missing: the file ends after "
     "line 1."},
    {"NoDollar", "PACK a #\r\nARCmmyy.PAK\r\nLIB.LOG\r\n",
     "no archive filename specified in move command file.",
     "line 1 of move command file \"cmdfile\", the archiver command, holds no \"$\": \"PACK a #\""},
    {"NoDollarBeatsMissingLineThree", "PACK\r\nARC.PAK\r\n",
     "no archive filename specified in move command file.",
     "line 1 of move command file \"cmdfile\", the archiver command, holds no \"$\": \"PACK\""},
    {"LineThreeMissing", "PACK $ #\r\nARCmmyy.PAK\r\n",
     "log library file not specified in move command file.",
     "line 3 of move command file \"cmdfile\", the library log name, is missing: the file ends "
     "after line 2."},
    {"LineThreeEmpty", "PACK $ #\r\nARCmmyy.PAK\r\n\r\nLIB.LOG\r\n",
     "log library file not specified in move command file.",
     "line 3 of move command file \"cmdfile\", the library log name, is empty."},
    {"LineThreeMissingBeatsMissingHash", "PACK $\r\nARC.PAK\r\n",
     "log library file not specified in move command file.",
     "line 3 of move command file \"cmdfile\", the library log name, is missing: the file ends "
     "after line 2."},
    {"NoHash", "PACK a $\r\nARCmmyy.PAK\r\nLIB.LOG\r\n",
     "no caller log library filename specified in move command file.",
     "line 1 of move command file \"cmdfile\", the archiver command, holds no \"#\": \"PACK a "
     "ARC0192.PAK\""},
    {"HashInLineThreeDoesNotCount", "PACK a $\r\nARC.PAK\r\nLIB#.LOG\r\n",
     "no caller log library filename specified in move command file.",
     "line 1 of move command file \"cmdfile\", the archiver command, holds no \"#\": \"PACK a "
     "ARC.PAK\""},
    // A name that would be cut names another file: refused, never cut.
    {"ArchivePictureOver20", "PACK $ #\r\nARCmmyy0123456789012345.PAK\r\nLIB.LOG\r\n",
     "archive file name is longer than 20 characters. Nothing done."},
    {"LibraryPictureOver20", "PACK $ #\r\nA\r\nLIBRARY-mmddyy-LONGER-THAN-20.LOG\r\n",
     "library log name is longer than 20 characters. Nothing done."},
    {"CommandOver255WithTheArchiveName", kCommandOver255WithTheArchiveName.c_str(),
     "move command is longer than 255 characters. Nothing done."},
    {"HashPushedPast255ByTheArchiveName", kHashPushedPast255.c_str(),
     "move command is longer than 255 characters. Nothing done."},
    {"CommandOver255WithTheLibraryName", kCommandOver255WithTheLibraryName.c_str(),
     "move command is longer than 255 characters. Nothing done."},
};

class MoveCommandFileFaultTest : public MoveCommandFileTest,
                                 public ::testing::WithParamInterface<FaultCase> {};

// Whatever the fault, the run is asked to finish with exit level 1 and is not cut off by a fatal
// end. The directory must look as before, so a faulty command file leaves no MOVELOG.TMP.
TEST_P(MoveCommandFileFaultTest, ReportsTheFirstFaultEndsTheRunAndLeavesNoFile) {
  const FaultCase& fault = GetParam();
  if (fault.content != nullptr) dir_.Write("cmdfile", fault.content);
  // Listed after "cmdfile" is written, so that the test's own file does not count as a change.
  const std::set<std::string> before = Entries();
  const ReadResult result = Read();
  const std::string note = *fault.note == '\0' ? "" : std::string("Note: ") + fault.note + "\n";
  EXPECT_EQ(result.output, std::string("Error: ") + fault.message + "\n" + note);
  EXPECT_FALSE(result.fatal);
  EXPECT_EQ(result.outcome, session::Outcome::kFinishRun);
  EXPECT_EQ(result.exit_level, 1);
  EXPECT_EQ(Entries(), before);
}

// The row names become parts of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(InTableOrder, MoveCommandFileFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MoveCommandFileTest, DirectoryIsNotFound) {
  // The entry exists but is no file; it must give the same line as a missing one, not an open
  // error.
  std::filesystem::create_directory(dir_ / "cmdfile");
  const ReadResult result = Read();
  EXPECT_EQ(result.output, "Error: move command file \"cmdfile\" not found.\n");
  EXPECT_EQ(result.outcome, session::Outcome::kFinishRun);
  EXPECT_EQ(result.exit_level, 1);
}

TEST_F(MoveCommandFileTest, OpenFailureEndsTheRun) {
  dir_.Write("cmdfile", kGoodFile);
  // Refused by the platform and not by file permissions, which would not stop a test run as root.
  platform_.refused_open = "cmdfile";
  const ReadResult result = Read();
  EXPECT_EQ(result.output, "Error: could not open move command file \"cmdfile\".\n");
  EXPECT_EQ(result.outcome, session::Outcome::kFinishRun);
  EXPECT_EQ(result.exit_level, 1);
  EXPECT_FALSE(dir_.Exists("MOVELOG.TMP"));
}

// Unlike the faults in the table, a failed read does not return an outcome: it throws, and the
// code it carries is the number in the printed line. No move log may be left by then.
TEST_F(MoveCommandFileTest, ReadErrorIsFatal) {
  dir_.Write("cmdfile", kGoodFile);
  platform_.reads_fail = true;
  const ReadResult result = Read();
  EXPECT_EQ(result.output, "Runtime error 100 at read cmdfile.\n");
  EXPECT_TRUE(result.fatal);
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_FALSE(dir_.Exists("MOVELOG.TMP"));
}

TEST_F(MoveCommandFileTest, MoveLogThatIsADirectoryCannotBeCreated) {
  dir_.Write("cmdfile", kGoodFile);
  // A directory in the place of the move log makes its creation fail although the command file is
  // good. The note adds the directory and the system's reason, and the directory must survive the
  // attempt.
  std::filesystem::create_directory(dir_ / "MOVELOG.TMP");
  const ReadResult result = Read();
  EXPECT_EQ(result.output,
            "Error: could not create temporary caller log \"MOVELOG.TMP\".\n"
            "Note: \"MOVELOG.TMP\" could not be created in \"" +
                dir_.path().string() + "\": Is a directory.\n");
  EXPECT_EQ(result.outcome, session::Outcome::kFinishRun);
  EXPECT_EQ(result.exit_level, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "MOVELOG.TMP"));
}

TEST_F(MoveCommandFileTest, WithoutParameterFourTheDefaultIsRead) {
  dir_.Write("move.cmd", kGoodFile);
  const ReadResult result = Read({});
  EXPECT_EQ(result.output, kDefaultWarning);
  EXPECT_EQ(result.exit_level, 0);
  EXPECT_EQ(setup_.move_command_file_path, "move.cmd");
  // The "#" is still there because the reader only checks that it exists; the library log name is
  // not filled in at this stage.
  EXPECT_EQ(setup_.move_command, "PACKER a ARC0192.PAK #");
}

// The warning is not taken back: it comes first, with the name in capitals, and the error follows
// with the name that was really looked for.
TEST_F(MoveCommandFileTest, MissingDefaultIsNamedInLowerCase) {
  const ReadResult result = Read({});
  EXPECT_EQ(result.output, kDefaultWarning + "Error: move command file \"move.cmd\" not found.\n");
  EXPECT_EQ(result.outcome, session::Outcome::kFinishRun);
  EXPECT_EQ(result.exit_level, 1);
}

TEST_F(MoveCommandFileTest, ParameterFourIsTakenAsGiven) {
  // Mixed case, to show that a given name is not lowered as the default is.
  dir_.Write("Cmd.File", kGoodFile);
  const ReadResult result = Read({"Cmd.File", "ignored"});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(setup_.move_command_file_path, "Cmd.File");
}

TEST_F(MoveCommandFileTest, MoveLogIsCreatedEmptyAndLeftOpen) {
  dir_.Write("cmdfile", kGoodFile);
  // Leftovers of an earlier run. They must be gone as soon as the reader returns, before anything
  // is written.
  dir_.Write("MOVELOG.TMP", "stale lines\r\n");
  const ReadResult result = Read();
  EXPECT_EQ(result.exit_level, 0);
  EXPECT_EQ(result.outcome, session::Outcome::kGoOn);
  EXPECT_EQ(dir_.Read("MOVELOG.TMP"), "");
  // Writing through the setup proves that the reader handed over an open file. The line comes back
  // with carriage return and line feed on every host.
  ASSERT_TRUE(setup_.move_out.WriteLine("moved").ok());
  ASSERT_TRUE(setup_.move_out.Close().ok());
  EXPECT_EQ(dir_.Read("MOVELOG.TMP"), "moved\r\n");
}

struct GoodCase {
  const char* name;
  std::string content;
  std::string move_command;
  std::string library_log_name;
};

// Some rows are easy to misread. Capital fields pad with a blank, so MMDDYY gives " 11592" where
// mmddyy would give "011592". A "#" that arrives with the archive name satisfies the check for
// one. A line of blanks counts as a name: two blanks for "$" leave four between "PACK" and "#".
// Names of exactly 20 characters pass, which is the other side of the "Over20" faults.
const GoodCase kGoodCases[] = {
    {"Example", kGoodFile, "PACKER a ARC0192.PAK #", "LIBmmddyy.LOG"},
    {"LineFeedsOnly", "PACKER a $ #\nARCmmyy.PAK\nLIBmmddyy.LOG\n", "PACKER a ARC0192.PAK #",
     "LIBmmddyy.LOG"},
    {"NoFinalLineEnd", "PACKER a $ #\r\nARCmmyy.PAK\r\nLIBmmddyy.LOG", "PACKER a ARC0192.PAK #",
     "LIBmmddyy.LOG"},
    {"FourthLineIgnored", kGoodFile + "OTHER $ #\r\n\r\n", "PACKER a ARC0192.PAK #",
     "LIBmmddyy.LOG"},
    {"OnlyTheFirstDollar", "PACK $ $ #\r\nARCmmyy.PAK\r\nLIB.LOG\r\n", "PACK ARC0192.PAK $ #",
     "LIB.LOG"},
    {"LineTwoOfTwentyCharacters", "PACK $ #\r\nARCmmyy0123456789.PK\r\nLIB.LOG\r\n",
     "PACK ARC01920123456789.PK #", "LIB.LOG"},
    {"UpperCaseFieldsGiveBlanks", "PACK $ #\r\nARCMMDDYY.PAK\r\nLIB.LOG\r\n",
     "PACK ARC 11592.PAK #", "LIB.LOG"},
    {"HashBroughtInByTheArchiveName", "PACK $\r\nA#mmyy\r\nLIB.LOG\r\n", "PACK A#0192", "LIB.LOG"},
    {"BlankLinesAreNotEmpty", "PACK $ #\r\n  \r\n \r\n", "PACK    #", " "},
    {"LibraryNameOfTwentyCharacters", "PACK $ #\r\nA\r\nLIBRARY-mmddyy-20.LG\r\n", "PACK A #",
     "LIBRARY-mmddyy-20.LG"},
    // Both names filled in, the command is 255 characters: 245 - 1 + 11 - 1 + 1.
    {"CommandOf255WithBothNames", "$#" + std::string(243, 'x') + "\r\nARCmmyy.PAK\r\nL\r\n",
     "ARC0192.PAK#" + std::string(243, 'x'), "L"},
};

class MoveCommandFileGoodTest : public MoveCommandFileTest,
                                public ::testing::WithParamInterface<GoodCase> {};

// Success is silent: no output, kGoOn and exit level 0, with the move log already created for the
// engine.
TEST_P(MoveCommandFileGoodTest, GivesTheCommandAndTheLibraryPicture) {
  const GoodCase& good = GetParam();
  dir_.Write("cmdfile", good.content);
  const ReadResult result = Read();
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.outcome, session::Outcome::kGoOn);
  EXPECT_EQ(result.exit_level, 0);
  EXPECT_EQ(setup_.move_command_file_path, "cmdfile");
  EXPECT_EQ(setup_.move_command.Str(), good.move_command);
  EXPECT_EQ(setup_.library_log_name.Str(), good.library_log_name);
  EXPECT_TRUE(dir_.Exists("MOVELOG.TMP"));
}

INSTANTIATE_TEST_SUITE_P(Files, MoveCommandFileGoodTest, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The parse alone, on bytes: the DOS line rules it splits by and what it gives, for 15 January
// 1992.
struct ParseCase {
  const char* name;
  std::string bytes;
  std::string move_command;  // empty: a fault is expected
  std::string library_log_name_or_message;
  std::string note = "";
};

// The arguments are day, month, year. The parse takes its date from the caller, so these tests
// need no platform clock.
const datetime::DayNumber kJanuary15Of1992 = datetime::PartsToDayNumber(15, 1, 1992);
// Longer than the 255 characters that a line can hold.
const std::string k300Characters(300, 'x');

const ParseCase kParseCases[] = {
    {"CarriageReturnsOnly", "PACK $ #\rA\rLIB\r", "PACK A #", "LIB"},
    {"CarriageReturnTakesOneLineFeed", "PACK $ #\r\n\nA\r\nLIB\r\n", "",
     "archive file not specified in move command file.",
     "line 2 of move command file \"cmd\", the archive name, is empty."},
    {"EndMarkEndsTheText", "PACK $ #\r\nA\r\n\x1ALIB\r\n", "",
     "log library file not specified in move command file.",
     "line 3 of move command file \"cmd\", the library log name, is missing: the file ends after "
     "line 2."},
    {"EndMarkEndsALine", "PACK $ #\r\nA\x1A\r\nLIB\r\n", "",
     "log library file not specified in move command file.",
     "line 3 of move command file \"cmd\", the library log name, is missing: the file ends after "
     "line 2."},
    {"LongLineIsCutAndItsRestSkipped", "P $ #" + k300Characters + "\r\nA\r\nL\r\n",
     "P A #" + std::string(250, 'x'), "L"},
    {"LongLineTwoIsCutToTwoHundredFiftyFive", "PACK $ #\r\n" + k300Characters + "\r\nLIB\r\n", "",
     "archive file name is longer than 20 characters."},
    {"ExpandsLineTwoOnly", "P $ #\nARCmmddyy\nLIBmmddyy\n", "P ARC011592 #", "LIBmmddyy"},
    {"MissingDollarNamesTheFile", "P\nA\nL\n", "",
     "no archive filename specified in move command file.",
     "line 1 of move command file \"cmd\", the archiver command, holds no \"$\": \"P\""},
};

class MoveCommandParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MoveCommandParseTest, GivesTheLinesOrTheFirstFault) {
  const ParseCase& test = GetParam();
  const MoveCommandParse parse = ParseMoveCommandFile(test.bytes, "cmd", kJanuary15Of1992);
  // An empty expected command selects the fault branch. The ASSERT must come before std::get,
  // which throws when the variant holds the other type.
  if (test.move_command.empty()) {
    ASSERT_TRUE(std::holds_alternative<MoveCommandFault>(parse));
    const auto& fault = std::get<MoveCommandFault>(parse);
    EXPECT_EQ(fault.message, test.library_log_name_or_message);
    EXPECT_EQ(fault.note, test.note);
    // A refusal is a fault for length and has no note; the other faults explain themselves with
    // one. The message here lacks the "Nothing done." that the reader prints for the same fault.
    EXPECT_EQ(fault.refusal, test.note.empty());
    return;
  }
  ASSERT_TRUE(std::holds_alternative<MoveCommandLines>(parse));
  const auto& lines = std::get<MoveCommandLines>(parse);
  EXPECT_EQ(lines.move_command.Str(), test.move_command);
  EXPECT_EQ(lines.library_log_name.Str(), test.library_log_name_or_message);
}

INSTANTIATE_TEST_SUITE_P(Bytes, MoveCommandParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
  const char* name;
  std::string bytes;
  bool holds;  // the three lines are known whole: reading on cannot change the parse
};

// False means that more bytes are needed, not that the file is faulty. A third line without its
// end could still grow, and one that stops at a carriage return is not yet counted as whole. After
// the end mark nothing can be added, so one line and the mark are already enough for true.
const StartCase kStartCases[] = {
    {"Nothing", "", false},
    {"ThreeLinesWithTheirEnds", "P $ #\r\nA\r\nL\r\n", true},
    {"ThirdLineWithoutItsEnd", "P $ #\r\nA\r\nL", false},
    {"ThirdLineEndingInACarriageReturn", "P $ #\r\nA\r\nL\r", false},
    {"ThirdLineEndingInALineFeed", "P $ #\nA\nL\n", true},
    {"EndMarkAfterLineOne", "P $ #\r\n\x1A", true},
    {"TwoLines", "P $ #\r\nA\r\n", false},
    {"LongLineNotYetEnded", "P $ #\r\n" + k300Characters, false},
};

class MoveCommandFileStartTest : public ::testing::TestWithParam<StartCase> {};

// Only the start of a file is judged here, without parsing it for faults.
TEST_P(MoveCommandFileStartTest, TellsWhetherTheLinesAreWhole) {
  EXPECT_EQ(HoldsMoveCommandLines(GetParam().bytes), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(Bytes, MoveCommandFileStartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavo::logops
