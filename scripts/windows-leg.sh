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
# started would inherit ctest's output pipe, and ctest would never end.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i </dev/null >/dev/null 2>&1

cmake --preset windows
cmake --build --preset windows
ctest --preset windows

./scripts/compare-windows-examples.sh "$linux_zavo" build-windows/zavo.exe
