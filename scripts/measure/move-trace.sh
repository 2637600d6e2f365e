#!/bin/sh
# Follows one /MOVE run from main() to its end and counts the source files it goes through.
# The tool is built apart (Debug, -O0, -finstrument-functions, functions defined under /usr/ left
# out, so the standard library is not traced), then `zavo CALLER /MOVE 30 move-tar.cmd` runs on a
# scratch copy of examples/ under uftrace. Only the tool's own process is counted (the archiver's
# shell is not built with the hooks). Each traced function is mapped to the file that defines it
# (its DWARF line, `nm -l`); move-trace.py prints the figures and the file sequence.
#
# Usage: scripts/measure/move-trace.sh [SOURCE_DIR [BUILD_DIR]]
#   (defaults: this checkout, build-trace/ in it). Needs uftrace (apt-get install uftrace).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(realpath "${1:-$here/../..}")
build=$(realpath -m "${2:-$src/build-trace}")
command -v uftrace > /dev/null || { echo "move-trace: uftrace is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZAVO_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=-O0 -finstrument-functions -finstrument-functions-exclude-file-list=/usr/" \
  > "$work/configure.log"
cmake --build "$build" -j8 --target zavo > "$work/build.log" ||
  { cat "$work/build.log" >&2; exit 1; }

cp "$src/examples/CALLER" "$src/examples/move-tar.cmd" "$work/"
(cd "$work" && uftrace record -d "$work/trace" --no-libcall \
  "$build/zavo" CALLER /MOVE 30 move-tar.cmd > "$work/out.txt" 2>&1) ||
  { cat "$work/out.txt" >&2; exit 1; }
grep -q 'Lines moved' "$work/out.txt" || { cat "$work/out.txt" >&2; exit 1; }
nm -l -S --defined-only "$build/zavo" > "$work/symbols.txt"
uftrace replay -d "$work/trace" --demangle=no --no-comment -F main -f tid > "$work/replay.txt"
python3 "$here/move-trace.py" "$src" "$work/symbols.txt" "$work/replay.txt"
