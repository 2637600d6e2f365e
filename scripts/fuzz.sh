#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs each one for a bounded time on its seed
# corpus. Any crash, broken invariant or sanitizer report makes the script fail; the input that
# caused it is left in build-fuzz/artifacts/<target>/.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default: $FUZZ_SECONDS, else 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
case "$seconds" in
  '' | *[!0-9]*)
    echo "fuzz.sh: seconds per target must be a whole number, not '$seconds'" >&2
    exit 2
    ;;
esac

# clang and its libFuzzer runtime, when missing (Debian).
fuzzer_runtime='/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a'
if ! command -v clang++ >/dev/null || ! compgen -G "$fuzzer_runtime" >/dev/null; then
  ./scripts/install-packages.sh clang libclang-rt-14-dev
fi
command -v cmake >/dev/null || ./scripts/install-build-deps.sh

build="$PWD/build-fuzz"
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

# Longest input per target: a whole run needs five 64-byte lines before it does anything; the
# block path's input bytes each stand for a record, so 8192 of them fill more than a buffer.
max_len() {
  case "$1" in
    whole_run | block_path) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

export TMPDIR="$build/tmp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1"
failed=()
summary=()
for seeds in fuzz/corpus/*/; do
  target="$(basename "$seeds")"
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  log="$build/logs/$target.log"
  rm -rf "$TMPDIR"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")" "$TMPDIR"

  # Inputs that once crashed a target must keep passing.
  regressions="$PWD/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $target: regression inputs"
    if ! "$build/${target}_fuzzer" -artifact_prefix="$artifacts" "$regressions"/* \
        >"$build/logs/$target.regressions.log" 2>&1; then
      tail -n 40 "$build/logs/$target.regressions.log"
      failed+=("$target (regressions)")
    fi
  fi

  dictionary=()
  if [ -f "fuzz/dictionaries/$target.dict" ]; then
    dictionary=(-dict="$PWD/fuzz/dictionaries/$target.dict")
  fi
  echo "== $target: fuzzing for $seconds s"
  status=0
  "$build/${target}_fuzzer" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    "${dictionary[@]}" -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$work" "$PWD/$seeds" >"$log" 2>&1 || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  summary+=("$(printf '%-20s %12s executions %9s exec/s' "$target" "${execs:-?}" "${rate:-?}")")
  if [ "$status" -ne 0 ] || grep -q -e 'runtime error:' -e 'ERROR: AddressSanitizer' "$log"; then
    tail -n 60 "$log"
    failed+=("$target")
  fi
done
rm -rf "$TMPDIR"

echo "== fuzzing summary ($seconds s per target)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
