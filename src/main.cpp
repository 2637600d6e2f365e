// zavo: keeps a BBS caller log in shape. The whole program lives in the driver.
#include "driver/run_program.h"
#include "dos/platform.h"

int main(int argc, char** argv) {
  return zavo::driver::RunProgram(zavo::dos::HostPlatform(), argc, argv);
}
