// The first word of a shell command, and the search for it along PATH.
#include "dos/program_search.h"

#include <algorithm>
#include <array>
#include <string>

namespace zavo::dos {
namespace {

// Words the POSIX shell handles itself, found on PATH or not: its reserved words and builtins.
constexpr std::array<std::string_view, 53> kShellWords = {
    "!",     "{",        "}",    "case",    "do",     "done",   "elif",     "else",    "esac",
    "fi",    "for",      "if",   "in",      "then",   "until",  "while",    ".",       ":",
    "break", "continue", "eval", "exec",    "exit",   "export", "readonly", "return",  "set",
    "shift", "times",    "trap", "unset",   "alias",  "bg",     "cd",       "command", "echo",
    "false", "fc",       "fg",   "getopts", "hash",   "jobs",   "kill",     "printf",  "pwd",
    "read",  "test",     "true", "type",    "ulimit", "umask",  "unalias",  "wait",
};

bool PlainWordCharacter(char c) {
  // Spelled-out ASCII ranges keep the answer independent of the locale and accept no byte of a
  // multi-byte character.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '+' || c == '-' || c == '/';
}

// The kind is tested as well as the execute right, because a directory can grant that right too;
// `info` is read only after StatPath succeeds.
bool IsProgramFile(Platform& platform, const std::string& name) {
  FileInfo info;
  return platform.StatPath(name, &info).ok() && info.kind == FileKind::kRegular &&
         platform.CheckAccess(name, AccessKind::kExecute).ok();
}

}  // namespace

// The result is a view into the caller's `command`, so that text must outlive it.
std::string_view CommandProgram(std::string_view command) {
  const std::size_t start = command.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  command.remove_prefix(start);
  // Only blanks end the word, so "ls;pwd" stays whole and the ';' then rejects it; with no blank,
  // substr takes all that is left.
  const std::string_view word = command.substr(0, command.find_first_of(" \t"));
  if (!std::all_of(word.begin(), word.end(), PlainWordCharacter)) return {};
  // The whole word must match: "echo" gives an empty result, "/bin/echo" is returned.
  if (std::find(kShellWords.begin(), kShellWords.end(), word) != kShellWords.end()) return {};
  return word;
}

bool ProgramIsFound(Platform& platform, std::string_view program, std::string_view search_path) {
  if (program.find('/') != std::string_view::npos) {
    return IsProgramFile(platform, std::string(program));
  }
  for (std::size_t from = 0;;) {
    const std::size_t colon = search_path.find(':', from);
    // For the last entry `colon` is npos, and the huge count is cut to what remains.
    // "/bin::/usr/bin" gives "/bin", "" and "/usr/bin"; an empty `search_path` gives one empty
    // entry.
    const std::string_view directory = search_path.substr(from, colon - from);
    const std::string name = directory.empty()
                                 ? std::string(program)
                                 : std::string(directory) + "/" + std::string(program);
    if (IsProgramFile(platform, name)) return true;
    // Tested after the lookup so that the last entry is tried too.
    if (colon == std::string_view::npos) return false;
    // At most the size of `search_path`, which substr accepts: a trailing ':' yields a final empty
    // entry.
    from = colon + 1;
  }
}

}  // namespace zavo::dos
