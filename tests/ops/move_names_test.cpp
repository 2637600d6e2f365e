// The notes on the names /MOVE gives its files: which names get one, and what it says.
#include "ops/move_names.h"

#include <gtest/gtest.h>

#include <string>

namespace zavo::logops {
namespace {

// Runs tables of pictures and finished names through two functions and compares the answers with
// ones written out in full. PictureHasDateLetters looks at the picture alone, where a single m, d
// or y is enough, so even TODAY.LOG counts. UnwantedNameNote takes the name together with its
// picture, since a blank is explained by upper-case letters only where the picture has them, and
// gives an empty string when there is nothing to say.
TEST(MoveNamesDateLettersTest, AnyFieldLetterInEitherCaseWithinTwentyCharacters) {
  const struct {
    std::string_view picture;
    bool has;
  } cases[] = {
      {"N1mmddyy.LOG", true},
      {"ARCMMYY.TAR", true},
      {"LIBy.LOG", true},
      {"TODAY.LOG", true},
      {"N1.LOG", false},
      {"LIB.LOG", false},
      {"", false},
      {"ABCEFGHIJKLNOPQRSTUVmdy", false},  // the letters lie past 20
  };
  for (const auto& c : cases) EXPECT_EQ(PictureHasDateLetters(c.picture), c.has) << c.picture;
}

TEST(MoveNamesUnwantedNameNoteTest, BlanksControlBytesAndRefusedCharacters) {
  // The tail expected only when upper-case date letters gave the blank: MM in ARCMMYY.TAR turns
  // month 1 into " 1". A blank that stands in the picture itself, as in MY LOGdd.LOG, gets the
  // note without it.
  const std::string upper_case = "give blanks for leading zeros, lower-case ones give zeros.";
  const struct {
    std::string_view name;
    std::string_view picture;
    std::string note;
  } cases[] = {
      {"N1010292.LOG", "N1mmddyy.LOG", ""},
      {"ARC0127.TAR", "ARCmmyy.TAR", ""},
      {"D:\\LIB0102.LOG", "D:\\LIBmmdd.LOG", ""},
      // A blank from an upper-case field, and one the picture holds itself.
      {"ARC 127.TAR", "ARCMMYY.TAR",
       "archive name \"ARC 127.TAR\" holds a blank, which a command may take for the end of the "
       "name: upper-case date letters in picture \"ARCMMYY.TAR\" " +
           upper_case},
      {"N1      .LOG", "N1mmddyy.LOG",
       "archive name \"N1      .LOG\" holds a blank, which a command may take for the end of the "
       "name."},
      {"MY LOG01.LOG", "MY LOGdd.LOG",
       "archive name \"MY LOG01.LOG\" holds a blank, which a command may take for the end of the "
       "name."},
      {std::string_view("LIB\x01"
                        "01.LOG"),
       std::string_view("LIB\x01"
                        "dd.LOG"),
       "archive name \"LIB^A01.LOG\" holds a control character."},
      {"LIB\t01.LOG", "LIB\tdd.LOG", "archive name \"LIB^I01.LOG\" holds a control character."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnwantedNameNote("archive", c.name, c.picture), c.note) << c.name;
  }
#ifdef _WIN32
  EXPECT_EQ(
      UnwantedNameNote("library log", "LIB|01.LOG", "LIB|dd.LOG"),
      "library log name \"LIB|01.LOG\" holds \"|\", which the system refuses in a file name.");
#else
  EXPECT_EQ(UnwantedNameNote("library log", "LIB|01.LOG", "LIB|dd.LOG"), "");
  // The length of 10 carries the view past the NUL byte, where a view of the plain literal would
  // end at LIB. The literal is split because \0 followed by 01 would be read as the one octal
  // escape \001.
  EXPECT_EQ(UnwantedNameNote("library log",
                             std::string_view("LIB\0"
                                              "01.LOG",
                                              10),
                             std::string_view("LIB\0"
                                              "dd.LOG",
                                              10)),
            "library log name \"LIB^@01.LOG\" holds a control character.");
#endif
}

}  // namespace
}  // namespace zavo::logops
