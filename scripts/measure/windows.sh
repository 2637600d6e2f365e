#!/bin/sh
# What runs of zavo.exe under wine do to the records that a Windows program appends meanwhile:
# for each operation, RUNS runs one after the other on a log that a board (windows_writer.cpp,
# a record every 0 to 3 ms, each opened, written in one write and closed) appends to. The board
# is a Windows process under the same wine server, so Windows' file sharing stands between it and
# the runs as it does on Windows. Then every record must be in the log (for /MOVE in the log and
# the library logs) exactly once and whole; /PURGE may have cut the old ones that were in the log
# after a run. Prints the figures, and the opens of the board that failed (a board that does not
# retry would have lost a record for each).
#
# wine's appends are not atomic (it seeks to the end and then writes, for append handles too): two
# Windows programs appending at the same moment under wine overwrite each other's record now and
# then (1 to 3 records in 100 for two programs appending back to back), which Windows itself never does.
# So a record the run carries, or an /APPEND entry, can overwrite one of the board's under wine;
# LOST_ALLOWED records lost in a scenario (default 0) are counted as that and printed, not failed.
# A record lost in the replacement shows in the hundreds.
#
# Usage: scripts/measure/windows.sh [path/to/zavo.exe] [RUNS] [OP...]
#   RUNS: default 100; OP: fix, append, split, purge or move (default fix purge move append)
#   WINEPREFIX: the wine prefix (default: "wine" beside zavo.exe), its server started here.
#   KEEP: keeps the scratch directory, with the output of each run that did not end with 0.
set -eu
. "$(dirname "$0")/common.sh"
[ $# -eq 0 ] || shift
runs=${1:-100}
[ $# -eq 0 ] || shift
[ $# -gt 0 ] || set -- fix purge move append
export WINEPREFIX="${WINEPREFIX:-$(dirname "$ZAVO")/wine}" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# A server of its own, unless one runs already in the prefix (the Windows leg's).
own_server=""
if wineserver -p 2> /dev/null; then own_server=1; fi
wineboot -i < /dev/null > /dev/null 2>&1
x86_64-w64-mingw32-g++ -std=c++17 -O1 -static -o "$WORK/writer.exe" "$MEASURE/windows_writer.cpp"

for op in "$@"; do
  new_log "$WORK/$op"
  cd "$WORK/$op"
  # The library logs stay beside the log, to be counted.
  printf 'rem $ #\r\nARCmmyy.ZIP\r\nLIBmmddyy.LOG\r\n' > move.cmd
  record_width "$op"
  reset_tally
  : > seen
  size=$(wc -c < CALLER)
  rm -f stop written refused
  wine "$WORK/writer.exe" CALLER win "$WIDTH" "$PER_DAY" &
  writer_pid=$!
  # wine takes a moment to start the board: the runs begin with its first record.
  while [ "$(wc -c < CALLER)" -eq "$size" ]; do sleep 0.01; done
  run=0
  while [ $run -lt "$runs" ]; do
    op_args "$op" $run
    code=0
    # shellcheck disable=SC2086  # the operation's words are separate arguments
    ZAVO_PROGRESS=tty wine "$ZAVO" CALLER $args > out 2>&1 || code=$?
    tally out
    [ "$code" -eq 0 ] || [ -z "${KEEP:-}" ] || cp out "out.$run"
    [ "$op" != purge ] || grep -a -o 'REC [0-9]\{6\}' CALLER >> seen || :
    run=$((run + 1))
  done
  touch stop
  wait "$writer_pid"
  written=$(cat written)
  purge_days=0
  [ "$op" != purge ] || purge_days=$DAYS
  # shellcheck disable=SC2046  # one word per library log
  count win "$written" "$purge_days" $(ls LIB*.LOG 2> /dev/null) CALLER
  open_targets=${OPEN_TARGETS:-}
  [ "$lost" -gt "${LOST_ALLOWED:-0}" ] || OPEN_TARGETS="$open_targets lost"
  report "windows $op" "$runs" win
  OPEN_TARGETS=$open_targets
  echo "  the board's opens that failed: $(cat refused)"
  cd "$WORK"
done
[ -z "$own_server" ] || wineserver -k 2> /dev/null || :
exit $failed
