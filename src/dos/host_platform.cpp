// The platform of the machine the program runs on, and the program's parameters as it got them.
#include "dos/host_platform.h"

#include "dos/dos_memory_model.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
// shellapi.h needs the declarations of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#undef WriteConsole  // the system's name for WriteConsoleA; the seam's call has that name

#include "dos/windows_platform.h"
#else
#include "dos/posix_platform.h"
#endif

namespace zavo::dos {

Platform& HostPlatform() {
  static DosMemoryModel memory;
#ifdef _WIN32
  static WindowsPlatform platform(memory);
#else
  static PosixPlatform platform(memory);
#endif
  return platform;
}

std::vector<std::string> HostParameters(int argc, char** argv) {
  std::vector<std::string> parameters;
#ifdef _WIN32
  // The parameters from the wide command line, split by the system's rules and given as bytes
  // of the OEM code page, the code page of the log's names; main()'s own (ANSI) copy is not used.
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return parameters;
  for (int i = 1; i < count; ++i) {
    const int length = WideCharToMultiByte(CP_OEMCP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string parameter(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, wide[i], -1, parameter.data(), length, nullptr, nullptr);
    parameter.resize(parameter.size() - 1);  // the terminating zero
    parameters.push_back(std::move(parameter));
  }
  LocalFree(wide);
#else
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
#endif
  return parameters;
}

}  // namespace zavo::dos
