// LookupEnvironment: the value of a variable in the program's environment, found as DOS finds it.
#ifndef ZAVO_RUNTIME_ENVIRONMENT_H_
#define ZAVO_RUNTIME_ENVIRONMENT_H_

#include <string>
#include <string_view>
#include <vector>

#include "dos/platform.h"
#include "text/short_string.h"

namespace zavo::dos {

// The value of variable `name` in `environment` (entries of the form NAME=value, in order), or
// the empty text when it is not there. The name is upper-cased and "=" is added unless it already
// ends in one; the first entry that begins with exactly those characters (case-sensitive) gives
// the rest of the entry, cut to 255 characters. So only variables stored with upper-case names
// are found, and "PATH" never matches "PATHEXT=...". An empty name gives the empty text. (The
// Windows platform gives its environment with the names upper-cased, since Windows finds a name
// in any letter case: there "ComSpec" is found as COMSPEC.)
Text LookupEnvironment(const std::vector<std::string>& environment, std::string_view name);

// The same, in the environment of `platform`.
Text LookupEnvironment(Platform& platform, std::string_view name);

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_ENVIRONMENT_H_
