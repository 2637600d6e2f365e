#!/usr/bin/env bash
# The deterministic benchmark: figures that do not move with the machine's load. For each
# operation on a generated log, ZAVO beside its limit program (bench/limit.cpp: the same file
# work with no line processing): data calls (read, write, pread, pwrite and their vector forms
# on the log and the files the run writes), bytes read and written, every other system call
# (strace, the ZAVO process alone: /MOVE's archiver is not counted), and user-space instructions
# per MiB of log (valgrind --tool=callgrind, another run on the same log). Every program's start
# (the dynamic loader, the libraries, libc's set-up) makes calls of its own, so the script also
# counts an empty program built and linked against exactly ZAVO's libraries: ZAVO's other calls
# beyond its start-up, less the write-back starts (one per 2 MiB written, as the limit's), are
# ZAVO's own fixed cost. It prints the table and fails when ZAVO's data calls, bytes read or
# bytes written exceed the limit's by more than 2 %, or when it makes more than 60 calls of its
# own on a log nobody holds. A target that the program does not
# meet yet (listed in OPEN_TARGETS) is printed as still open and does not fail. Each operation's
# own calls are also held under a ceiling, the figure reached plus a small margin
# (bench/calls_report.py, OWN_REACHED): a change that adds calls fails (target own-ceiling)
# while the target of 60 stays open.
#
# Usage: bench/deterministic.sh [path/to/zavo]
# Environment: SIZE         the log's size (default 32M)
#              BREAKDOWN    when 1, also lists each operation's own other calls by call and file
#              DET_DIR      scratch directory (default: a new one under /tmp, removed after)
#              OPEN_TARGETS the targets still open, of: data-calls bytes other-calls own-ceiling
set -euo pipefail

# Still open: at most 60 calls of ZAVO's own (docs/PERFORMANCE.md has where they go).
# Set OPEN_TARGETS="" to make it fail.
OPEN_TARGETS=${OPEN_TARGETS-other-calls}

repo=$(cd "$(dirname "$0")/.." && pwd)
zavo=$(realpath "${1:-$repo/build/zavo}")
size=${SIZE:-32M}
"$repo/scripts/install-build-deps.sh" strace valgrind python3 binutils > /dev/null

work=${DET_DIR:-$(mktemp -d /tmp/zavo-deterministic.XXXXXX)}
[ -n "${DET_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/out"
c++ -O2 -std=c++20 -o "$work/limit" "$repo/bench/limit.cpp"
limit=$work/limit
# The start-up that every program of the build makes: an empty main linked against ZAVO's own
# shared libraries, in their order, each kept even though the program uses none of them.
mapfile -t libraries < <(readelf -d "$zavo" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/-l:\1/p')
echo 'int main() { return 0; }' > "$work/empty.cpp"
c++ -O2 -std=c++20 -o "$work/empty" "$work/empty.cpp" -Wl,--no-as-needed "${libraries[@]}"
cd "$work"
python3 "$repo/bench/make_caller_log.py" --size "$size" --days 43 --seed 7 plain.log > /dev/null
python3 "$repo/bench/off_width_pairs.py" plain.log fix.log
# The archiver of /MOVE costs nothing, so that /MOVE's own work is measured.
printf 'true $ #\r\nARCyy.ZIP\r\nLIByymmdd.LOG\r\n' > run/move.cmd
export COMSPEC=/bin/sh

cd run
restore() {
  find . -mindepth 1 ! -name move.cmd -delete
  cp "../$1" CALLER
}

# Where the limit programs cut the log, from ZAVO's own results.
restore plain.log
"$zavo" CALLER /PURGE 30 > /dev/null
purge_from=$(($(stat -c %s ../plain.log) - $(stat -c %s CALLER)))
restore plain.log
"$zavo" CALLER /SPLIT > /dev/null
split_cut=$(stat -c %s CALLER.1)

# measure NAME LOG ZAVO-ARGUMENTS -- LIMIT-ARGUMENTS: both programs on LOG (plain or fix), counted
# and then under callgrind; FROM and CUT in the limit's arguments are the cuts above.
measure() {
  local name=$1 log=$2
  shift 2
  local zavo_args=() limit_args=()
  while [ "$1" != "--" ]; do zavo_args+=("$1"); shift; done
  shift
  for a in "$@"; do
    case $a in FROM) limit_args+=("$purge_from") ;; CUT) limit_args+=("$split_cut") ;; *) limit_args+=("$a") ;; esac
  done
  for program in zavo limit; do
    local command=("$limit" "${limit_args[@]}")
    [ $program = limit ] || command=("$zavo" CALLER "${zavo_args[@]}")
    restore "$log.log"
    strace -y -o "../out/$name.$program.strace" "${command[@]}" > /dev/null
    restore "$log.log"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "${command[@]}" > /dev/null \
      2> "../out/$name.$program.callgrind"
  done
}

measure fix fix /FIX -- fix CALLER ZAVOLOG.TMP
measure fix-nothing plain /FIX -- read CALLER
measure purge plain /PURGE 30 -- purge CALLER ZAVOLOG.TMP FROM
measure move plain /MOVE 30 move.cmd -- move CALLER ZAVOLOG.TMP MOVELOG.TMP LIMITLIB.LOG FROM
measure split plain /SPLIT -- split CALLER CALLER.1 CALLER.2 CUT

strace -y -o ../out/start.strace "$work/empty"

cd ..
breakdown=()
[ "${BREAKDOWN:-0}" != 1 ] || breakdown=(--breakdown)
OPEN_TARGETS=$OPEN_TARGETS python3 "$repo/bench/calls_report.py" --work "$work/run" \
  --log-bytes "$(stat -c %s plain.log)" "${breakdown[@]}" out
