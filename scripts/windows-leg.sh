#!/usr/bin/env bash
# The Windows leg of CI: installs the cross toolchain and wine, cross-builds zavo.exe and its
# tests (the `windows` preset, in build-windows/), runs every test under wine through ctest, and
# runs the README's examples with zavo.exe against the Linux build's (build/zavo by default).
# Usage: scripts/windows-leg.sh [LINUX_ZAVO]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_zavo=${1:-build/zavo}

./scripts/install-windows-deps.sh

# wine keeps its state in a prefix inside the build tree, set before the build: the test
# discovery after the link runs the test program under wine.
export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# One persistent wine server with its services started here, before ctest: services that a test
# started would inherit ctest's output pipe, and ctest would never end. A server left running
# in this prefix by an earlier run is ended first.
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i </dev/null >/dev/null 2>&1

cmake --preset windows
cmake --build --preset windows
# A failed test runs once more: under load, wine now and then fails to start a program at all
# (no output, 0.00 s); a test that fails on its merits fails twice.
ctest --preset windows

./scripts/compare-windows-examples.sh "$linux_zavo" build-windows/zavo.exe

# Runs of zavo.exe beside a Windows board that appends all the while: no record lost in the
# replacement of the log. A few may be lost to wine's own appends, which are not atomic (see the
# script); one lost in the replacement would show in the hundreds.
LOST_ALLOWED=3 ./scripts/measure/windows.sh build-windows/zavo.exe 30

# The zip: no folder of its own, so that unpacked into C:\ZAVO it gives C:\ZAVO\zavo.exe, as the
# README says; its zavo.exe runs /MOVE on its samples with its copy command file.
(cd build-windows && cpack -G ZIP >/dev/null)
zip=build-windows/zavo-$(sed -n 's/^project(zavo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win64.zip
root=$(mktemp -d)
trap 'rm -rf "$root"; wineserver -k 2>/dev/null || true' EXIT
(cd "$root" && cmake -E tar xf "$OLDPWD/$zip")
for file in zavo.exe README.md ZAVO.TXT examples/CALLER examples/CALLER.OFFGRID \
  examples/move-copy.cmd examples/move-tar.cmd examples/move-zip.cmd examples/zavo-nightly.cmd; do
  [ -f "$root/$file" ] || { echo "windows-leg: the zip has no $file" >&2; exit 1; }
done
grep -q 'C:\\ZAVO\\zavo.exe' README.md || { echo "windows-leg: the README names no C:\ZAVO\zavo.exe" >&2; exit 1; }
# The manual is Windows' own: CR LF line ends, nothing of the Linux shell or owner bits.
if grep -qv $'\r$' "$root/ZAVO.TXT" || grep -qi '/bin/sh\|owner\|cron' "$root/ZAVO.TXT"; then
  echo "windows-leg: ZAVO.TXT is not a manual for Windows" >&2
  exit 1
fi
(
  cd "$root/examples"
  wine ../zavo.exe CALLER /MOVE 30 move-copy.cmd | tr -d '\r' | tail -3
  ls ARC*/N1100394.LOG >/dev/null && [ ! -e N1100394.LOG ]
) || { echo "windows-leg: zavo.exe from the zip failed on its samples" >&2; exit 1; }
echo "windows-leg: the zip holds zavo.exe, the README, the manual and the samples, and runs them"

# The nightly job of the zip for three nodes over two nights, with each of its command files,
# and the README's Windows set-up block.
./tests/nightly/windows-nightly-test.sh "$root"
