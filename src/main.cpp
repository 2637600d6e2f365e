// zavo: keeps a BBS caller log in shape. The whole program lives in the driver.
#include "dos/platform.h"
#include "driver/run_program.h"

int main(int argc, char** argv) {
  return zavo::driver::RunProgram(zavo::dos::HostPlatform(), argc, argv);
}
