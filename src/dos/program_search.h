// Finding the program a shell command starts, without running it: for the dry run, which
// foresees a command whose program the shell will not find.
#ifndef ZAVO_DOS_PROGRAM_SEARCH_H_
#define ZAVO_DOS_PROGRAM_SEARCH_H_

#include <string_view>

#include "dos/platform.h"

namespace zavo::dos {

// The program that `command` starts, when its first word plainly names one: a word of letters,
// digits and "._+-/" only (no quoting, expansion, assignment or redirection), and no keyword or
// builtin of the POSIX shell. Empty when the shell's own rules would be needed to tell.
std::string_view CommandProgram(std::string_view command);

// Whether the shell would find `program` (from CommandProgram) as a program it may run: a name
// with a "/" as it stands, any other name in the directories of `search_path` (the value of
// PATH; an empty entry is the current directory). Names are found as the platform finds them.
bool ProgramIsFound(Platform& platform, std::string_view program, std::string_view search_path);

// What the system makes of a program file, told from its first bytes.
struct ProgramFormat {
  enum class Kind {
    kNative,   // an ELF file
    kScript,   // a "#!" line: the system starts `interpreter` with the file
    kUnknown,  // anything else, an empty file too: the system refuses it (ENOEXEC)
  };
  Kind kind = Kind::kUnknown;
  std::string_view interpreter;  // for kScript: the first word after "#!", empty when none
};
ProgramFormat ProgramFormatOf(std::string_view head);

// Whether the system would start `path`, a program file the user may run, as far as its first
// bytes tell: ENOENT when its "#!" line names a program that is not there, EACCES when that
// program may not be run, ENOEXEC when the file or that program is of no format the system
// starts (a "#!" line naming nothing included). Ok when it would start, and when its first bytes
// cannot be read. Reads those bytes and runs nothing. A format a system registers beyond ELF and
// "#!" (Linux's binfmt_misc) is not known here.
Status CheckProgramStarts(Platform& platform, std::string_view path);

}  // namespace zavo::dos

#endif  // ZAVO_DOS_PROGRAM_SEARCH_H_
