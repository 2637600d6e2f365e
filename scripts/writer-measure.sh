#!/bin/sh
# Measures what a run loses while another program writes the log: a writer appends a numbered
# record every few milliseconds while /FIX runs repeat on the log, then every record number must
# be in the log exactly once. The writer either opens, appends and closes once per record
# ("reopen", as most BBS programs do) or keeps the log open ("held", as a DOS BBS under an
# emulator can). Each record is 62 bytes, so every run that sees new records has work to do.
#
# Usage: scripts/writer-measure.sh [path/to/zavo] [runs] [reopen|held]   (default: build/zavo 1500 reopen)
set -eu

ZAVO=$(realpath "${1:-build/zavo}")
RUNS=${2:-1500}
MODE=${3:-reopen}
WORK=$(mktemp -d)
trap 'touch "$WORK/stop"; wait; rm -rf "$WORK"' EXIT
cd "$WORK"

i=0
: > CALLER
while [ $i -lt 20 ]; do printf '%-62s\r\n' "START $i" >> CALLER; i=$((i + 1)); done

writer() {
  n=0
  if [ "$MODE" = held ]; then exec 3>> CALLER; fi
  while [ ! -e stop ]; do
    if [ "$MODE" = held ]; then
      printf '%-60s\r\n' "REC $n" >&3
    else
      printf '%-60s\r\n' "REC $n" >> CALLER
    fi
    n=$((n + 1))
    sleep 0.003
  done
  echo $n > written
}
writer &

ok=0
refused=0
other=0
run=0
while [ $run -lt "$RUNS" ]; do
  code=0
  COMSPEC=/bin/sh "$ZAVO" CALLER /FIX > out 2>&1 || code=$?
  case $code in
    0) ok=$((ok + 1)) ;;
    1) refused=$((refused + 1)) ;;
    *) other=$((other + 1)); tail -n 1 out ;;
  esac
  run=$((run + 1))
done
touch stop
wait
written=$(cat written)
lost=$(tr -d '\r' < CALLER | awk -v n="$written" '
  /^REC [0-9]+ *$/ { seen[$2]++ }
  END { lost = 0; for (i = 0; i < n; i++) if (seen[i] != 1) lost++; print lost }')
echo "writer-measure ($MODE): $RUNS runs: $ok exit 0, $refused exit 1, $other other; records written: $written, missing or doubled: $lost"
[ "$lost" -eq 0 ] && [ "$other" -eq 0 ]
