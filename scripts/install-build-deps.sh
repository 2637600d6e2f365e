#!/usr/bin/env bash
# Installs the packages the build and the tests need, when they are missing (Debian).
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# ACL entries count as write access in the owner checks; setfacl makes them in the tests.
[ -f /usr/include/acl/libacl.h ] || need+=(libacl1-dev)
command -v setfacl >/dev/null || need+=(acl)
command -v tar >/dev/null || need+=(tar)
# The nightly tests run every shipped command file: tar, zip with unzip, and xz.
for tool in zip unzip; do command -v "$tool" >/dev/null || need+=("$tool"); done
command -v xz >/dev/null || need+=(xz-utils)
for tool in "$@"; do
  command -v "$tool" >/dev/null || need+=("$tool")
done
"$(dirname "$0")/install-packages.sh" "${need[@]}"
