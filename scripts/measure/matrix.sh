#!/bin/sh
# What the runs of one operation do to the records that a writer of one kind (writers.sh)
# appends meanwhile: RUNS runs of OP one after the other on a log that the writer appends to
# (with the DOSBox writer: as many as fit, up to RUNS, while its batch runs). Then every record
# must be in the log, or for /MOVE in the log and the library logs, exactly once and whole;
# /PURGE may have cut the old ones that were in the log after a run. /APPEND's entries of the runs that ended with 0 must be in the
# log once each (but with DOSBox, which can overwrite them); /SPLIT's two files, after each run
# that ended with 0, must be the start of the log.
#
# Usage: scripts/measure/matrix.sh [path/to/zavo] OP KIND [RUNS]
#   OP: fix, append, split, purge or move; KIND: reopen, held, two, call or dosbox;
#   RUNS: default 200 (5000 with dosbox, which writes DOSBOX_RECORDS records, default 100000)
set -eu
. "$(dirname "$0")/common.sh"
. "$MEASURE/writers.sh"
op=$2 kind=$3
if [ "$kind" = dosbox ]; then
  command -v dosbox > /dev/null || { echo "writers $op, dosbox: dosbox is not installed, skipped"; exit 0; }
  runs=${4:-5000}
  DOSBOX_RECORDS=${DOSBOX_RECORDS:-100000}
  PER_DAY=100
else
  runs=${4:-200}
fi
new_log "$WORK/log"
cd "$WORK/log"
record_width "$op"

# split_check: after a successful /SPLIT, its two files together must be the start of the log
# (the log only grows).
split_differs=0
split_check() {
  [ "$code" -eq 0 ] || return 0
  cat CALLER.1 CALLER.2 > split.both
  head -c "$(wc -c < split.both)" CALLER | cmp -s - split.both || split_differs=$((split_differs + 1))
}

reset_tally
: > entries.ok
size=$(wc -c < CALLER)
start_writer "$kind"
# DOSBox takes a moment to start: the runs begin with its first record.
while [ "$kind" = dosbox ] && writer_running && [ "$(wc -c < CALLER)" -eq "$size" ]; do
  sleep 0.01
done
run=0
while [ $run -lt "$runs" ]; do
  if [ "$kind" = dosbox ] && ! writer_running; then break; fi
  run_zavo "$op" $run
  if [ "$op" = append ] && [ $code -eq 0 ]; then echo $run >> entries.ok; fi
  [ "$op" != split ] || split_check
  # The records in the log now: those that /PURGE cuts later were there.
  [ "$op" != purge ] || grep -a -o 'REC [0-9]\{6\}' CALLER >> seen || :
  run=$((run + 1))
done
stop_writer

purge_days=0
[ "$op" != purge ] || purge_days=$DAYS
# shellcheck disable=SC2046  # one word per library log
count "$kind" "$written" "$purge_days" CALLER $( [ "$op" != move ] || ls LIB*.LOG 2> /dev/null )

extra="" extra_missed=""
if [ "$op" = append ]; then
  # shellcheck disable=SC2046  # the figures are separate words
  set -- $(awk 'FNR == NR { want[$1]; next }
    /^ +ZAVO: ENTRY [0-9]+ *\r?$/ { seen[$3 + 0]++ }
    END { for (e in want) { if (!(e in seen)) lost++; else if (seen[e] > 1) dup++ }
          print lost + 0, dup + 0 }' entries.ok CALLER)
  extra="; entries of the $ok runs that ended with 0: lost $1, duplicated $2"
  if [ "$kind" = dosbox ]; then
    # DOSBox seeks to the end and then writes: an entry appended in between, where /APPEND
    # could not hold off opens, is overwritten.
    extra="$extra (DOSBox can overwrite an entry written without holding off opens)"
  elif [ "$1" -ne 0 ] || [ "$2" -ne 0 ]; then
    extra_missed=" entries"
  fi
fi
if [ "$op" = split ]; then
  extra="; split files not the start of the log after $split_differs of $ok runs"
  [ $split_differs -eq 0 ] || extra_missed=" split-files"
fi
if [ -e dosbox.failed ]; then
  extra="$extra; DOSBOX FAILED: $(tail -n 1 dosbox.out)"
  extra_missed="$extra_missed dosbox"
fi
op_args "$op" N
report "writers $args, $kind" $run "$kind"
exit $failed
