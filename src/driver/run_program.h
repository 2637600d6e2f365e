// RunProgram: the program's body, from the banner to the end of the run.
#ifndef ZAVO_DRIVER_RUN_PROGRAM_H_
#define ZAVO_DRIVER_RUN_PROGRAM_H_

#include <string>
#include <vector>

#include "dos/platform.h"
#include "session/run.h"

namespace zavo::driver {

// Runs the program with the given parameters (parameter 1 first) and returns the process exit
// code. Every way the run can end comes back here.
int RunProgram(dos::Platform& platform, std::vector<std::string> parameters,
               session::LinePass line_pass = session::LinePass::kBlocks);

// The same, with the parameters of main().
int RunProgram(dos::Platform& platform, int argc, char** argv);

}  // namespace zavo::driver

#endif  // ZAVO_DRIVER_RUN_PROGRAM_H_
