// The names /MOVE gives its files, looked at before anything is moved.
//
// The library log's name is made from its picture and the date of the log's first dated line,
// the archive's from its picture and today's date. A name the sysop would not want gets a note;
// a first dated line without a valid date, which would give a library log a name of blanks,
// refuses the run.
#ifndef ZAVO_OPS_MOVE_NAMES_H_
#define ZAVO_OPS_MOVE_NAMES_H_

#include <string>
#include <string_view>

#include "log/check_log.h"
#include "ops/move_command_file.h"
#include "session/outcome.h"
#include "session/run.h"

namespace zavo::logops {

// Whether a date picture holds a field letter (m, d or y in either case) within its first 20
// characters: without one, every date gives the same name.
bool PictureHasDateLetters(std::string_view picture);

// The note's text for the file name `name` made from `picture` (`what` names the file: "library
// log", "archive"), when it holds a blank, another control character or a character the system
// refuses in a file name; empty when it holds none.
std::string UnwantedNameNote(std::string_view what, std::string_view name,
                             std::string_view picture);

// Finds the log's first dated line and refuses (kFinishRun, one error line) when its date, which
// names the library log, is not valid and the picture holds date letters. Otherwise prints the
// notes on the archive's and the library log's names and gives kGoOn.
session::Outcome CheckMoveNames(session::Run& run, const LogFacts& log, const MoveSetup& setup);

}  // namespace zavo::logops

#endif  // ZAVO_OPS_MOVE_NAMES_H_
