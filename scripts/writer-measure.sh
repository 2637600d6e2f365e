#!/bin/sh
# Measures what runs do to the records that other programs append to the log meanwhile, and to
# each other; each scenario prints its figures (records written, in the log and library logs,
# lost, duplicated, torn; runs refused) and fails when it misses a target:
#   writers    each operation, RUNS runs (default 250) against each writer kind but DOSBox
#              (scripts/measure/writers.sh): reopen, held, two, call
#   dosbox     /FIX, /APPEND, /PURGE and /MOVE while DOSBox runs a batch of ECHO ... >> CALLER
#   late-open  a writer that opens the log right after the run's check and holds it for a call
#   kill       a run killed at each stage, then a normal run
#   race       two logs in one directory on another file system, runs from two directories
#   carry      the carry's hard trials (scripts/measure/carry.sh): a full disk during the carry,
#              a kill beside a writer of records in two writes, a second hard-link name, a run
#              held still under the lease, a run in its own PID namespace
# Targets: no record lost or duplicated; none torn, also by the writer that writes each record in
# two writes (the torn records are counted, by how they were torn); no "changed while" refusal
# (every writer only appends); no trial with crossed logs. A target that the program
# does not meet yet (listed below) is printed as still open and does not fail. The scenarios' scripts in
# scripts/measure/ also run alone, e.g. scripts/measure/matrix.sh build/zavo purge two 500.
#
# Usage: scripts/writer-measure.sh [path/to/zavo] [SCENARIO...]   (default: all six)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zavo=$(realpath "${1:-build/zavo}")
[ $# -eq 0 ] || shift
"$here/install-build-deps.sh" strace dosbox > /dev/null

missed=""
# measure OPEN SCRIPT ARGS...: one scenario script; its arguments name it when it misses a
# target. OPEN names the targets it does not meet yet: printed as still open, not failed.
measure() {
  open=$1 script=$2
  shift 2
  OPEN_TARGETS=$open "$here/measure/$script" "$zavo" "$@" || missed="$missed ${script%.sh}${*:+ $*};"
}

# Every scenario meets every target now: none is listed as still open (the first argument of
# measure) any more.

[ $# -gt 0 ] || set -- writers dosbox late-open kill race carry
for scenario in "$@"; do
  case $scenario in
    writers)
      for op in fix append split purge move; do
        for kind in reopen held call two; do
          measure "" matrix.sh $op $kind "${RUNS:-250}"
        done
      done
      ;;
    dosbox) for op in fix append purge move; do measure "" matrix.sh $op dosbox; done ;;
    late-open) measure "" late-open.sh ;;
    kill) measure "" kill.sh ;;
    race) measure "" race.sh ;;
    carry) measure "" carry.sh ;;
    *) echo "writer-measure: unknown scenario $scenario" >&2; exit 2 ;;
  esac
done
if [ -n "$missed" ]; then
  echo "writer-measure: targets missed in:$missed"
  exit 1
fi
echo "writer-measure: every target met but those still open"
