// Invariant checks for the fuzz targets: a broken invariant prints what broke and aborts, which
// libFuzzer records as a crash and keeps the input that caused it.
#ifndef ZAVO_FUZZ_FUZZ_CHECK_H_
#define ZAVO_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

namespace zavo::fuzzing {

inline void Require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace zavo::fuzzing

#endif  // ZAVO_FUZZ_FUZZ_CHECK_H_
