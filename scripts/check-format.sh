#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted as .clang-format says: lists each file
# that clang-format would change and fails when there is one. `--fix` formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
# One major version of clang-format, since another formats some lines differently.
formatter=clang-format-14
"./scripts/install-build-deps.sh" "$formatter" > /dev/null

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  "$formatter" --dry-run --Werror "$file" > /dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'not formatted as .clang-format says: %s\n' "${unformatted[@]}"
  echo "check-format: run scripts/check-format.sh --fix"
  exit 1
fi
echo "check-format: all ${#files[@]} C++ files formatted"
