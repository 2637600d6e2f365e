#!/usr/bin/env bash
# The Windows nightly job under wine, as far as wine allows: examples\zavo-nightly.cmd of an
# unpacked zip runs its zavo.exe for three nodes sharing one archive directory over two nights,
# once with each of the zip's command files (move-copy.cmd, move-tar.cmd, move-zip.cmd, made per
# node as ZAVO.TXT says). wine has no tar.exe, so tar is a stand-in (tar_stand_in.cpp) that keeps
# an archive as a directory of members, with tar's effect on an archive. The BBS writes the
# day's calls between the nights: a writer on the Linux side, during a run, would go past the
# Windows file sharing that keeps the BBS and ZAVO apart on Windows. It checks that every call
# ends exactly once in a log or an archive, that no library log is left beside the archives,
# that the log file stays short with CR LF lines, and that move-copy.cmd without its directory
# fails and keeps the library log. It prints the figures.
# Usage: tests/nightly/windows-nightly-test.sh UNPACKED_ZIP_DIR   (WINEPREFIX set, server up)
set -euo pipefail
zip_root=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/nightly/board.sh
source "$source_dir/tests/nightly/board.sh"

fail() {
  echo "windows-nightly-test: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
x86_64-w64-mingw32-g++ -std=c++17 -O1 -static -o "$scratch/bin/tar.exe" \
  "$source_dir/tests/nightly/tar_stand_in.cpp"

windows_path() { winepath -w "$1" 2>/dev/null; }

# The job of the zip on the board in $1, its log file $1/zavo.log; its errorlevel is returned.
run_job() {
  local dir=$1
  WINEPATH=$(windows_path "$scratch/bin") NODES="${nodes[*]}" \
    CALLER_LOG="$(windows_path "$dir/logs")\\CALLER@" \
    COMMAND_FILE="$(windows_path "$dir/conf")\\move-n@.cmd" \
    ARCHIVE_DIR="$(windows_path "$dir/archive")" ZAVO="$(windows_path "$zip_root/zavo.exe")" \
    LOG="$(windows_path "$dir")\\zavo.log" \
    wine cmd /c "$(windows_path "$zip_root/examples/zavo-nightly.cmd")" </dev/null
}

# A board in $scratch/$1 with the zip's command file $2 (per node), its calls of days 0 to 44.
new_board() {
  local dir=$scratch/$1 node
  mkdir -p "$dir/logs" "$dir/archive" "$dir/conf"
  [ "$2" != move-copy.cmd ] || mkdir "$dir/archive/ARCHIVE"
  for node in "${nodes[@]}"; do
    sed "s/N1/N$node/" "$zip_root/examples/$2" >"$dir/conf/move-n$node.cmd"
  done
  : >"$dir/written"
  append_days "$dir" 0 44
  echo "$dir"
}

two_nights() {
  local sample=$1 dir night lines kept archived written found lost duplicated
  dir=$(new_board "${sample%.cmd}" "$sample")
  for night in 1 2; do
    [ "$night" -eq 1 ] || append_days "$dir" 45 54
    run_job "$dir" || fail "$sample, night $night: the job failed:"$'\n'"$(tr -d '\r' <"$dir/zavo.log")"
    ! ls "$dir"/archive/N*.LOG >/dev/null 2>&1 ||
      fail "$sample, night $night: library logs left beside the archives: $(ls "$dir/archive")"
  done
  lines=$(wc -l <"$dir/zavo.log")
  ! grep -q $'\b' "$dir/zavo.log" || fail "$sample: progress bytes in the log file"
  ! grep -qv $'\r$' "$dir/zavo.log" || fail "$sample: a line of the log file without CR LF"
  [ "$lines" -le $((2 * ${#nodes[@]} * 15)) ] || fail "$sample: the log file has $lines lines"
  kept=$(cat "$dir"/logs/CALLER* | call_ids)
  archived=$(find "$dir/archive" -type f -exec cat {} + | call_ids)
  written=$(sort "$dir/written")
  found=$(printf '%s\n%s\n' "$kept" "$archived" | sed '/^$/d' | sort)
  lost=$(comm -23 <(echo "$written") <(uniq <<<"$found") | wc -l)
  duplicated=$(($(wc -l <<<"$found") - $(uniq <<<"$found" | wc -l)))
  echo "windows-nightly-test: $sample, ${#nodes[@]} nodes, 2 nights: calls written" \
    "$(wc -l <<<"$written"), archived $(wc -l <<<"$archived"), kept $(wc -l <<<"$kept")," \
    "lost $lost, duplicated $duplicated; log file $lines lines"
  [ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] && [ "$(uniq <<<"$found")" = "$written" ] ||
    fail "$sample: $lost calls lost, $duplicated found twice"
}

# move-copy.cmd without its directory: the job fails, the library log stays and no file ARCHIVE
# is made.
missing_directory() {
  local dir
  dir=$(new_board no-directory move-copy.cmd)
  rmdir "$dir/archive/ARCHIVE"
  if run_job "$dir"; then fail "move-copy.cmd without ARCHIVE: the job succeeded"; fi
  [ ! -e "$dir/archive/ARCHIVE" ] || fail "move-copy.cmd without ARCHIVE: ARCHIVE was made"
  [ "$(cat "$dir"/logs/CALLER* "$dir"/archive/N*.LOG | call_ids)" = "$(sort "$dir/written")" ] ||
    fail "move-copy.cmd without ARCHIVE: calls are missing"
  grep -q "zavo-nightly: failed on node(s) 1 2 3"$'\r$' "$dir/zavo.log" ||
    fail "move-copy.cmd without ARCHIVE: the log file says"$'\n'"$(tr -d '\r' <"$dir/zavo.log")"
  echo "windows-nightly-test: move-copy.cmd without its directory fails and keeps the library logs"
}

missing_directory
for sample in move-copy.cmd move-tar.cmd move-zip.cmd; do two_nights "$sample"; done
