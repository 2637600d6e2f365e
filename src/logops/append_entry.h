// AppendEntry (/APPEND): adds one line of the operator's text to the end of the caller log.
#ifndef ZAVO_LOGOPS_APPEND_ENTRY_H_
#define ZAVO_LOGOPS_APPEND_ENTRY_H_

#include "driver/run.h"

namespace zavo::logops {

void AppendEntry(driver::Run& run);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_APPEND_ENTRY_H_
