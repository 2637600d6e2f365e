#!/usr/bin/env bash
# Installs what the Windows build and its tests need, when missing (Debian): the MinGW-w64 cross
# compiler (posix threads), wine to run zavo.exe and the tests, and GoogleTest's sources, which
# the cross build compiles for Windows.
set -euo pipefail

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
"$(dirname "$0")/install-packages.sh" "${need[@]}"
