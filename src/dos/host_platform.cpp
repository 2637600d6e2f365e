// The platform of the machine the program runs on.
#include "dos/dos_memory_model.h"
#include "dos/posix_platform.h"

namespace zavo::dos {

Platform& HostPlatform() {
  static DosMemoryModel memory;
  static PosixPlatform platform(memory);
  return platform;
}

}  // namespace zavo::dos
