// HostParameters: the program's command-line parameters as the system delivered them.
#ifndef ZAVO_DOS_HOST_PLATFORM_H_
#define ZAVO_DOS_HOST_PLATFORM_H_

#include <string>
#include <vector>

namespace zavo::dos {

// Parameter 1 first. On POSIX main()'s arguments; on Windows the wide command line, split as the
// system splits it, in the OEM code page.
std::vector<std::string> HostParameters(int argc, char** argv);

}  // namespace zavo::dos

#endif  // ZAVO_DOS_HOST_PLATFORM_H_
