#!/bin/sh
# A writer that opens the log right after the run's check for writers and holds it for a call
# of 12 seconds, a record every 50 ms; when it has hung up, a normal run follows. None of its
# records may be lost, doubled or torn. strace makes each rename of the run wait 3 s; the writer
# opens the log 0.5 s after the run starts its look for writers (its read lease on the log, which
# strace reports as it happens). A trial counts as placed when the writer held the log that the run
# then replaced. Each operation that replaces the log (/FIX, /PURGE, /MOVE) gets TRIALS trials,
# all at once.
#
# Usage: scripts/measure/late-open.sh [path/to/zavo] [TRIALS]      (default 2)
set -eu
. "$(dirname "$0")/common.sh"
command -v strace > /dev/null || { echo "late-open: strace is not installed, skipped"; exit 0; }
trials=${2:-2}
# All of the writer's records within three days, so that no /PURGE cuts them.
PER_DAY=100

# The writer's call: waits for the file "looking", then opens the log, writes, closes; the
# inode it held goes into "held.inode", the number of its next record into "written".
late_writer() {
  while [ ! -e looking ]; do sleep 0.01; done
  sleep 0.5
  exec 3>> CALLER
  stat -L -c %i /dev/fd/3 > held.inode
  n=0
  while [ $n -lt 240 ]; do
    write_record $n late 3
    n=$((n + 1))
    sleep 0.05
  done
  exec 3>&-
  echo $n > written
}

# trial OP DIR: one trial in DIR; leaves "placed" there when the overlap was placed.
trial() {
  new_log "$2"
  cd "$2"
  record_width "$1"
  # /FIX gets one short line, so that it has a line to fill.
  [ "$1" != fix ] || printf '01-21-89 (10:00) (1) INIT 41 .\r\n' >> CALLER
  # A call the day after the old calls, so that /PURGE and /MOVE cut them.
  printf '03-01-89 (10:00) (1) INIT 40 %-32s.\r\n' "" >> CALLER
  stat -c %i CALLER > before.inode
  mkfifo trace
  { grep -q -m 1 'F_SETLEASE, F_RDLCK' && touch looking; cat > /dev/null; } < trace &
  late_writer &
  op_args "$1" 0
  code=0
  # shellcheck disable=SC2086  # the operation's words are separate arguments
  COMSPEC=/bin/sh strace -f --seccomp-bpf -qq -o trace -e trace=fcntl,rename,renameat2,linkat \
    -e inject=rename,renameat2,linkat:delay_enter=3s "$ZAVO" CALLER $args > first.out 2>&1 ||
    code=$?
  # A run that ended before its look for writers: the writer opens the log now.
  touch looking
  wait
  echo $code > first.code
  if [ "$(cat held.inode)" = "$(cat before.inode)" ] &&
    [ "$(stat -c %i CALLER)" != "$(cat before.inode)" ]; then
    touch placed
  fi
  run_zavo "$1" 1
  echo $code > code
}

for op in fix purge move; do
  t=0
  while [ $t -lt "$trials" ]; do
    (trial $op "$WORK/$op.$t") &
    t=$((t + 1))
  done
done
wait

for op in fix purge move; do
  record_width "$op"
  reset_tally
  placed=0 sum_written=0 sum_in_logs=0 sum_lost=0 sum_duplicated=0 sum_torn=0 sum_loose=0
  sum_old=0 sum_order=0
  t=0
  while [ $t -lt "$trials" ]; do
    cd "$WORK/$op.$t"
    code=$(cat first.code)
    tally first.out
    code=$(cat code)
    tally out
    [ ! -e placed ] || placed=$((placed + 1))
    # shellcheck disable=SC2046  # one word per library log
    count late "$(cat written)" 0 CALLER $( [ "$op" != move ] || ls LIB*.LOG 2> /dev/null )
    sum_written=$((sum_written + written)) sum_in_logs=$((sum_in_logs + in_logs))
    sum_lost=$((sum_lost + lost)) sum_duplicated=$((sum_duplicated + duplicated))
    sum_torn=$((sum_torn + torn)) sum_loose=$((sum_loose + loose))
    sum_order=$((sum_order + out_of_order))
    # /PURGE cuts the old calls.
    [ "$op" = purge ] || sum_old=$((sum_old + old_lost + old_duplicated))
    t=$((t + 1))
  done
  written=$sum_written in_logs=$sum_in_logs lost=$sum_lost duplicated=$sum_duplicated
  torn=$sum_torn loose=$sum_loose purged=0 old_lost=$sum_old old_duplicated=0
  out_of_order=$sum_order
  extra="; the writer opened the log between the check and the rename in $placed of $trials"
  extra_missed=""
  [ $placed -gt 0 ] || extra_missed=" not-placed"
  op_args "$op" N
  report "late-open writer, $args, then a normal run" $((2 * trials)) late
done
exit $failed
