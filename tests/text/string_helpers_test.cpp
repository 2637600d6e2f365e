/*
 * Pins down the helpers that build, pad and trim a Text, and those that replace the extension of a
 * file name or split the name at its last separator. A Text holds at most 255 characters, so
 * several samples press on that limit with full texts and with extensions that no longer fit.
 * ReplacedExtensionSize is checked side by side with ReplaceExtension, because the two must agree
 * as long as nothing is cut.
 */
#include "text/string_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zavo::text {
namespace {

using namespace std::string_literals;

TEST(StringHelpersRepeatCharTest, BuildsRunsOfOneCharacter) {
  EXPECT_EQ(RepeatChar('*', 0).View(), "");
  EXPECT_EQ(RepeatChar('*', 1).View(), "*");
  EXPECT_EQ(RepeatChar('*', 62).View(), std::string(62, '*'));
  EXPECT_EQ(RepeatChar('\xFF', 255).View(), std::string(255, '\xFF'));
  // The s suffix keeps all three NULs in the expected value; a plain literal would compare as
  // empty.
  EXPECT_EQ(RepeatChar('\0', 3).View(), "\0\0\0"s);
}

struct PadCase {
  std::string_view text;
  char fill;
  std::uint8_t width;
  std::string expected;
};

TEST(StringHelpersPadRightTest, FillsToTheWidthAndNeverCuts) {
  // The width is a minimum: "7" to 3 gains two fills and gives "700", while "ABC" to 2 is already
  // longer and stays whole.
  const PadCase cases[] = {
      {"7", '0', 3, "700"},
      {"ABC", ' ', 2, "ABC"},
      {"ABC", ' ', 3, "ABC"},
      {"ABC", ' ', 4, "ABC "},
      {"", ' ', 3, "   "},
      {"", '-', 0, ""},
      {"X", '.', 255, "X" + std::string(254, '.')},
      {std::string_view("\xE1\xE1"), '\x80', 4, "\xE1\xE1\x80\x80"},
  };
  for (const PadCase& c : cases) {
    // The width is printed as an int, since a stream would write a std::uint8_t as a character.
    EXPECT_EQ(PadRightWith(Text(c.text), c.fill, c.width).View(), c.expected)
        << "'" << c.text << "' to " << int{c.width};
  }
}

TEST(StringHelpersPadRightTest, FillsWithBlanks) {
  EXPECT_EQ(PadRight(Text("ABC"), 2).View(), "ABC");
  EXPECT_EQ(PadRight(Text(""), 3).View(), "   ");
  EXPECT_EQ(PadRight(Text("AB"), 62).View(), "AB" + std::string(60, ' '));
  const Text full(std::string(255, 'x'));
  EXPECT_EQ(PadRight(full, 255).View(), full.View());
}

TEST(StringHelpersTrimBlanksTest, DropsCodesUpToBlankAtBothEnds) {
  // Codes of 32 and below go from both ends, NUL included, but stay inside, like the tab in
  // "a\tb". Codes from 80h up must count as unsigned: FFh as a signed char is -1 and would be
  // trimmed.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {" \t\r\n  \t\r", ""},
      {"\0\x01\x1F "s, ""},
      {"  x  ", "x"},
      {"x", "x"},
      {" a b ", "a b"},
      {"\ta\tb\r\n", "a\tb"},
      {"\xFFx ", "\xFFx"},
      {" \x80\xFF ", "\x80\xFF"},
      {"\x7F", "\x7F"},
      {"!", "!"},
      {"\0x\0"s, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimBlanks(Text(c.text)).View(), c.expected) << "'" << c.text << "'";
  }
}

TEST(StringHelpersTrimBlanksTest, TrimsAFullText) {
  // One blank, 253 letters and a tab make exactly 255 characters.
  const std::string inner(253, 'y');
  EXPECT_EQ(TrimBlanks(Text(" " + inner + "\t")).View(), inner);
}

struct ExtensionCase {
  std::string name;
  std::string_view extension;
  std::string expected;
};

TEST(StringHelpersReplaceExtensionTest, ReplacesOrAddsTheExtension) {
  // The last dot starts the extension only if no separator follows it: in C:\PCB.V15\CALLER it
  // belongs to the directory, so .1 is added. The dot is written even when the new extension is
  // empty.
  const ExtensionCase cases[] = {
      {"C:\\PCB\\CALLER", "1", "C:\\PCB\\CALLER.1"},
      {"CALLER.LOG", "2", "CALLER.2"},
      {"C:\\PCB.DIR\\CALLER", "1", "C:\\PCB.DIR\\CALLER.1"},
      {"C:\\PCB.V15\\CALLER", "1", "C:\\PCB.V15\\CALLER.1"},
      {"C:\\PCB.V15\\CALLER.LOG", "2", "C:\\PCB.V15\\CALLER.2"},
      {"A.B.C", "X", "A.B.X"},
      {"CALLER.", "1", "CALLER.1"},
      {"CALLER", "1", "CALLER.1"},
      {"", "1", ".1"},
      {".", "1", ".1"},
      {"CALLER.LOG", "", "CALLER."},
      {"CALLER", "", "CALLER."},
      {"CALLER.LOG", "ABCD", "CALLER.ABCD"},
      // ':' is no separator: the dot before it still starts the extension.
      {"A.B:C", "1", "A.1"},
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(ReplaceExtension(Text(c.name), c.extension).View(), c.expected) << c.name;
  }
}

// On this system '/' separates directories as well as '\'.
TEST(StringHelpersReplaceExtensionTest, SlashSeparatesDirectories) {
  // The dots of ./ and ../ stand before the last separator and so start no extension. In CALLER./
  // nothing follows the separator, and .1 becomes the whole file name.
  const ExtensionCase cases[] = {
      {"/home/bbs.v15/caller", "1", "/home/bbs.v15/caller.1"},
      {"/home/bbs.v15/caller.log", "2", "/home/bbs.v15/caller.2"},
      {"/home/bbs/caller", "1", "/home/bbs/caller.1"},
      {"./CALLER", "1", "./CALLER.1"},
      {"../CALLER", "1", "../CALLER.1"},
      {"C:\\PCB.V15/CALLER", "1", "C:\\PCB.V15/CALLER.1"},
      {"DIR.X/SUB\\CALLER.LOG", "2", "DIR.X/SUB\\CALLER.2"},
      {"CALLER./", "1", "CALLER./.1"},
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(ReplaceExtension(Text(c.name), c.extension).View(), c.expected) << c.name;
  }
}

// Only the 64 characters after the last dot are searched for a separator.
TEST(StringHelpersReplaceExtensionTest, SeparatorIsSoughtWithin64CharactersOfTheDot) {
  for (const char separator : {'\\', '/'}) {
    // With 63 x's the separator is the 64th character after the dot and is still found. With 64 it
    // is the 65th and goes unseen, so everything after DIR is replaced, CALLER included.
    const std::string within = "DIR." + std::string(63, 'x') + separator + "CALLER";
    EXPECT_EQ(ReplaceExtension(Text(within), "1").View(), within + ".1") << separator;
    const std::string beyond = "DIR." + std::string(64, 'x') + separator + "CALLER";
    EXPECT_EQ(ReplaceExtension(Text(beyond), "1").View(), "DIR.1") << separator;
  }
}

TEST(StringHelpersReplaceExtensionTest, ResultIsCutTo255Characters) {
  // The cut takes the end of name, dot and extension together: a name of 255 leaves no room even
  // for the dot, 254 keeps the dot alone, 253 the dot and one character.
  const std::string full(255, 'N');
  EXPECT_EQ(ReplaceExtension(Text(full), "1").View(), full);
  const std::string room_for_dot(254, 'N');
  EXPECT_EQ(ReplaceExtension(Text(room_for_dot), "12").View(), room_for_dot + ".");
  const std::string room_for_one(253, 'N');
  EXPECT_EQ(ReplaceExtension(Text(room_for_one), "12").View(), room_for_one + ".1");
  // The old extension goes before the cut is made: 250 characters and the dot leave room for 4 of
  // the 10 E's.
  const std::string with_extension = std::string(250, 'N') + ".LOG";
  const std::string long_extension(10, 'E');
  EXPECT_EQ(ReplaceExtension(Text(with_extension), long_extension).View(),
            std::string(250, 'N') + "." + std::string(4, 'E'));
  EXPECT_EQ(ReplaceExtension(Text("A.B"), std::string(300, 'E')).View(),
            "A." + std::string(253, 'E'));
}

TEST(StringHelpersReplaceExtensionTest, SizeBeforeTheCut) {
  // The size is that of the uncut result, so it may pass 255: the last sample needs 250 + 1 + 10 =
  // 261.
  const struct {
    std::string name;
    std::string extension;
    std::size_t size;
  } cases[] = {
      {"CALLER", "1", 8},
      {"CALLER.LOG", "2", 8},
      {"CALLER.", "1", 8},
      {"PCB.DIR/CALLER", "1", 16},
      {std::string(253, 'N'), "1", 255},
      {std::string(254, 'N'), "1", 256},
      {std::string(255, 'N'), "12", 258},
      {std::string(250, 'N') + ".LOG", std::string(10, 'E'), 261},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplacedExtensionSize(Text(c.name), c.extension), c.size) << c.name;
    // A larger size can't be compared with the replaced text, which has been cut.
    if (c.size <= Text::kCapacity) {
      EXPECT_EQ(ReplaceExtension(Text(c.name), c.extension).Size(), c.size) << c.name;
    }
  }
}

// A name splits after its last separator, slash or backslash, which stays with the directory.
TEST(StringHelpersNamePartsTest, SplitAfterTheLastSeparator) {
  // The two parts joined give the name again; either may be empty.
  const struct {
    std::string_view name, directory, file;
  } cases[] = {
      {"CALLER", "", "CALLER"},
      {"/var/bbs/CALLER", "/var/bbs/", "CALLER"},
      {"C:\\PCB\\CALLER", "C:\\PCB\\", "CALLER"},
      {"nodes\\1/CALLER", "nodes\\1/", "CALLER"},
      {"/CALLER", "/", "CALLER"},
      {"nodes/", "nodes/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryPart(c.name), c.directory) << c.name;
    EXPECT_EQ(FileNamePart(c.name), c.file) << c.name;
  }
}

}  // namespace
}  // namespace zavo::text
