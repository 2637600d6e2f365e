#!/bin/sh
# A run killed at each stage while a writer appends, then a normal run: no record may be lost,
# doubled or torn. For each operation that writes the log (/FIX, /APPEND, /PURGE, /MOVE), strace
# kills the run with SIGKILL at each call in turn of those that change files (write, fsync,
# rename, renameat2, unlink, ftruncate), as often as a run without a writer makes it, and once
# more (the calls of the carry-over, which only a writer brings). Every other rename waits 50 ms
# first, so that records arrive between the run's last check and the rename. The writer reopens
# the log for each record, one every 10 ms (so that most runs reach their check), through both
# runs. /SPLIT leaves the log alone: not killed here.
#
# Usage: scripts/measure/kill.sh [path/to/zavo] [OPS] [ROUNDS]
#   OPS default "fix append purge move"; ROUNDS (trials per stage) default 2
set -eu
. "$(dirname "$0")/common.sh"
. "$MEASURE/writers.sh"
command -v strace > /dev/null || { echo "kill: strace is not installed, skipped"; exit 0; }
ops=${2:-fix append purge move}
rounds=${3:-2}
calls="write fsync rename renameat2 unlink ftruncate"

# seeded_log: a fresh log in $WORK/t, the current directory, with ten records, so that the run
# has work to do.
seeded_log() {
  rm -rf "$WORK/t"
  new_log "$WORK/t"
  cd "$WORK/t"
  n=0
  while [ $n -lt 10 ]; do
    write_record $n reopen >> CALLER
    n=$((n + 1))
  done
}

# trial OP CALL K: the run killed at call K of CALL, then a normal run; adds to the totals.
trial() {
  seeded_log
  delayed=$(echo rename renameat2 | tr ' ' '\n' | grep -v -x "$2" | paste -s -d, -)
  WRITER_GAP=0.01 start_writer reopen 10
  op_args "$1" 0
  killed_code=0
  # shellcheck disable=SC2086  # the operation's words are separate arguments
  COMSPEC=/bin/sh strace -qq -o /dev/null -e inject="$2:signal=KILL:when=$3" \
    -e inject="$delayed:delay_enter=50ms" "$ZAVO" CALLER $args > killed.out 2>&1 || killed_code=$?
  [ $killed_code -ne 137 ] || killed=$((killed + 1))
  run_zavo "$1" 1
  stop_writer
  purge_days=0
  [ "$1" != purge ] || purge_days=$DAYS
  # shellcheck disable=SC2046  # one word per library log
  count reopen "$written" "$purge_days" CALLER $( [ "$1" != move ] || ls LIB*.LOG 2> /dev/null )
  if [ $((lost + duplicated + torn + old_lost + old_duplicated)) -ne 0 ]; then
    stages="$stages; $2 $3: lost $lost, duplicated $duplicated, torn $torn"
    stages="$stages, old calls lost $old_lost, duplicated $old_duplicated"
  fi
  t_written=$((t_written + written)) t_in_logs=$((t_in_logs + in_logs))
  t_lost=$((t_lost + lost)) t_duplicated=$((t_duplicated + duplicated))
  t_torn=$((t_torn + torn)) t_purged=$((t_purged + purged)) t_loose=$((t_loose + loose))
  t_padded=$((t_padded + torn_padded)) t_joined=$((t_joined + torn_joined))
  t_old_lost=$((t_old_lost + old_lost)) t_old_duplicated=$((t_old_duplicated + old_duplicated))
  t_order=$((t_order + out_of_order))
  trials=$((trials + 1))
  cd "$WORK"
}

for op in $ops; do
  record_width "$op"
  seeded_log
  op_args "$op" 0
  # shellcheck disable=SC2086  # the operation's words are separate arguments
  COMSPEC=/bin/sh strace -qq -o "$WORK/trace" -e trace="$(echo $calls | tr ' ' ,)" \
    "$ZAVO" CALLER $args > /dev/null
  cd "$WORK"
  reset_tally
  trials=0 killed=0 stages=""
  t_written=0 t_in_logs=0 t_lost=0 t_duplicated=0 t_torn=0 t_purged=0 t_loose=0 t_padded=0
  t_joined=0 t_old_lost=0 t_old_duplicated=0 t_order=0
  for call in $calls; do
    made=$(grep -c "^$call(" trace || true)
    [ "$made" -gt 0 ] || continue
    k=1
    while [ $k -le $((made + 1)) ]; do
      round=0
      while [ $round -lt "$rounds" ]; do
        trial "$op" "$call" $k
        round=$((round + 1))
      done
      k=$((k + 1))
    done
  done
  written=$t_written in_logs=$t_in_logs lost=$t_lost duplicated=$t_duplicated torn=$t_torn
  purged=$t_purged loose=$t_loose torn_padded=$t_padded torn_joined=$t_joined
  old_lost=$t_old_lost old_duplicated=$t_old_duplicated out_of_order=$t_order
  extra="; before them $trials runs killed at a chosen call, $killed of them reached it$stages"
  op_args "$op" N
  report "kill $args, then a normal run" $trials reopen
done
exit $failed
