// SplitLog (/SPLIT): copies the caller log into two files cut at a separator after its middle.
#ifndef ZAVO_LOGOPS_SPLIT_LOG_H_
#define ZAVO_LOGOPS_SPLIT_LOG_H_

#include "driver/run.h"

namespace zavo::logops {

void SplitLog(driver::Run& run);

}  // namespace zavo::logops

#endif  // ZAVO_LOGOPS_SPLIT_LOG_H_
