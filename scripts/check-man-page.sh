#!/usr/bin/env bash
# Checks that the manual page renders without a single warning, under groff and, where it is
# installed, under man.
set -euo pipefail
cd "$(dirname "$0")/.."

page=man/zavo.1
warnings=$(groff -man -z -ww "$page" 2>&1)
if command -v man >/dev/null; then
  warnings+=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
fi
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings" >&2
  echo "check-man-page: $page renders with warnings" >&2
  exit 1
fi
echo "check-man-page: $page renders without warnings"
