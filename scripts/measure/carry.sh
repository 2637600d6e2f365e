#!/bin/sh
# The carry of records that reach the replaced log, under the trials that once lost, doubled or
# tore them, each window forced (strace delays or kills a chosen call):
#   fulldisk   /PURGE on a small tmpfs: 70 records reach the old log in the rename window and
#              the disk fills, so the carry's write gets part of the way, then fails; the disk is
#              freed and a normal run follows
#   twowrite   /PURGE killed just after its rename (at the directory flush), then a normal run,
#              beside a writer that writes each record in two writes on one open (and a third
#              run where the second left the old log for the next run: its writer held it)
#   hardlink   /PURGE on a log with a second hard-link name through which the BBS writes: the
#              note must be seen; the records written through it after the replacement stay in
#              the old file (expected), none is in neither file
#   stopped    /PURGE held still for 4 s while it holds the write lease (as SIGSTOP would hold
#              it), beside a writer that reopens the log for each record; the kernel's
#              lease-break time is set to 2 s meanwhile where it may be
#   namespace  /PURGE in a PID namespace of its own (unshare) beside a writer on the host that
#              holds the log open: the log must not be replaced
# Each prints its figures and the longest open of the log the BBS waited, and fails when a record
# is lost, doubled or torn (the hard-link scenario: when the note is missing or a record is in
# neither file).
#
# Usage: scripts/measure/carry.sh [path/to/zavo] [SCENARIO...]   (default: all five)
set -eu
. "$(dirname "$0")/common.sh"
. "$MEASURE/writers.sh"
command -v strace > /dev/null || { echo "carry: strace is not installed, skipped"; exit 0; }
[ $# -eq 0 ] || shift
[ $# -gt 0 ] || set -- fulldisk twowrite hardlink stopped namespace
record_width purge
op_args purge 0

# seeded DIR KIND: a fresh log in DIR, the current directory, with the records 0 to 9 of KIND, so
# that the new log's last page is part full.
seeded() {
  new_log "$1"
  cd "$1"
  n=0
  while [ $n -lt 10 ]; do
    write_record $n "$2" >> CALLER
    n=$((n + 1))
  done
}

# timed_writer KIND FILE FIRST: appends records of KIND to FILE until "stop" appears, opening it
# for each (KIND two: in two writes on that open, a millisecond apart), and times each open and
# write; then the next record's number goes into "written", the longest time (ms) into "longest".
timed_writer() {
  n=$3 longest=0
  while [ ! -e stop ]; do
    t0=$(date +%s%N)
    if [ "$1" = two ]; then
      record_date $n
      # shellcheck disable=SC2059  # the formats are the record's
      { printf "$HEAD" $mm $dd $yy $n; sleep 0.001; printf "$TAIL\r\n" two; } >> "$2"
    else
      write_record $n "$1" >> "$2"
    fi
    t=$((($(date +%s%N) - t0) / 1000000))
    [ $t -le $longest ] || longest=$t
    n=$((n + 1))
    pause $n
  done
  echo $n > written
  echo $longest > longest
}

start_timed() {
  rm -f stop written longest
  timed_writer "$@" &
  writer_pid=$!
}

stop_timed() {
  touch stop
  wait "$writer_pid"
  written=$(cat written) trial_longest=$(cat longest)
  [ "$trial_longest" -le "$longest_open" ] || longest_open=$trial_longest
}

# add_trial: adds the figures of count to the totals.
add_trial() {
  t_written=$((t_written + written)) t_in_logs=$((t_in_logs + in_logs))
  t_lost=$((t_lost + lost)) t_duplicated=$((t_duplicated + duplicated)) t_torn=$((t_torn + torn))
  t_purged=$((t_purged + purged)) t_loose=$((t_loose + loose))
  t_padded=$((t_padded + torn_padded)) t_joined=$((t_joined + torn_joined))
  t_old_lost=$((t_old_lost + old_lost)) t_old_duplicated=$((t_old_duplicated + old_duplicated))
}

reset_totals() {
  reset_tally
  t_written=0 t_in_logs=0 t_lost=0 t_duplicated=0 t_torn=0 t_purged=0 t_loose=0 t_padded=0
  t_joined=0 t_old_lost=0 t_old_duplicated=0 longest_open=0
}

# report_totals NAME TRIALS KIND: report of the totals.
report_totals() {
  written=$t_written in_logs=$t_in_logs lost=$t_lost duplicated=$t_duplicated torn=$t_torn
  purged=$t_purged loose=$t_loose torn_padded=$t_padded torn_joined=$t_joined
  old_lost=$t_old_lost old_duplicated=$t_old_duplicated out_of_order=0
  if [ -n "${untimed:-}" ]; then
    extra="${extra:-}; longest open of the log by the BBS: not timed ($untimed)"
  else
    extra="${extra:-}; longest open of the log by the BBS ${longest_open} ms"
  fi
  report "$@"
  extra=""
}

fulldisk() {
  if [ "$(id -u)" -ne 0 ]; then echo "carry fulldisk: needs root for a small tmpfs, skipped"; return; fi
  reset_totals
  trials=${FULLDISK_TRIALS:-5} cut=0 k=0
  while [ $k -lt "$trials" ]; do
    mkdir -p "$WORK/disk"
    mount -t tmpfs -o size=1m,mode=755 tmpfs "$WORK/disk"
    seeded "$WORK/disk" fulldisk
    # In the rename window (made wide): 70 records, then a full disk.
    (
      tries=0
      while ! ls ZAVOREC.* > /dev/null 2>&1 && [ $tries -lt 300 ]; do
        sleep 0.01
        tries=$((tries + 1))
      done
      n=10
      while [ $n -lt 80 ]; do write_record $n fulldisk >> CALLER; n=$((n + 1)); done
      dd if=/dev/zero of=FILL bs=4k > /dev/null 2>&1 || :
    ) &
    # shellcheck disable=SC2086  # the operation's words are separate arguments
    COMSPEC=/bin/sh strace -qq -o /dev/null -e inject=rename:delay_enter=500ms \
      "$ZAVO" CALLER $args > first.out 2>&1 || :
    wait $!
    ! grep -q 'Runtime error 101 at write' first.out || cut=$((cut + 1))
    rm -f FILL
    run_zavo purge 1
    written=80
    count fulldisk 80 "$DAYS" CALLER
    add_trial
    cd "$WORK"
    umount "$WORK/disk"
    k=$((k + 1))
  done
  extra="; before them $trials runs with a full disk at the carry, $cut ended at its write"
  untimed="the records are appended before the rename"
  report_totals "carry fulldisk: $args, then a normal run" "$trials" fulldisk
  untimed=""
}

# The number of the directory flush (fsync) right after the log's rename in a run of /PURGE.
flush_after_rename() {
  seeded "$WORK/probe" probe
  # shellcheck disable=SC2086  # the operation's words are separate arguments
  COMSPEC=/bin/sh strace -qq -o "$WORK/probe.trace" -e trace=rename,fsync "$ZAVO" CALLER $args \
    > /dev/null 2>&1
  cd "$WORK"
  awk '/^rename\(/ { renamed = 1 } /^fsync\(/ { n++; if (renamed) { print n; exit } }' \
    "$WORK/probe.trace"
}

twowrite() {
  reset_totals
  trials=${TWOWRITE_TRIALS:-40} k=0 recovered=0 left=0
  flush=$(flush_after_rename)
  while [ $k -lt "$trials" ]; do
    rm -rf "$WORK/t"
    seeded "$WORK/t" two
    start_timed two CALLER 10
    # shellcheck disable=SC2086  # the operation's words are separate arguments
    COMSPEC=/bin/sh strace -qq -o /dev/null -e inject=fsync:signal=KILL:when="$flush" \
      -e inject=rename:delay_enter=30ms "$ZAVO" CALLER $args > killed.out 2>&1 || :
    run_zavo purge 1
    ! grep -q 'by an earlier run that ended early were carried' out || recovered=$((recovered + 1))
    stop_timed
    # A writer that still held the old log: what it wrote there waits for the next run.
    if ls ZAVOREC.* > /dev/null 2>&1; then
      left=$((left + 1))
      run_zavo purge 2
    fi
    count two "$written" "$DAYS" CALLER
    add_trial
    cd "$WORK"
    k=$((k + 1))
  done
  extra="; each killed at the directory flush after its rename (fsync $flush), $recovered of the"
  extra="$extra normal runs carried records the killed run left, $left left some for a third run"
  report_totals "carry twowrite: $args killed, then a normal run" "$trials" two
}

hardlink() {
  rm -rf "$WORK/h"
  seeded "$WORK/h" link
  ln CALLER BBS.LOG
  longest_open=0
  start_timed link BBS.LOG 10
  sleep 0.1
  code=0
  reset_tally
  # shellcheck disable=SC2086  # the operation's words are separate arguments
  COMSPEC=/bin/sh "$ZAVO" CALLER $args > out 2>&1 || code=$?
  tally out
  sleep 0.1
  stop_timed
  noted=0
  ! grep -q 'has 2 names (hard links); it is replaced as a new file' out || noted=1
  # shellcheck disable=SC2046  # the figures are separate words
  set -- $(awk -v written="$written" '
    / REC [0-9]+ link / { for (i = 1; i <= NF; i++) if ($i == "REC") n = $(i + 1) + 0
                          if (FILENAME == "CALLER") in_log[n] = 1; else in_old[n] = 1 }
    END { for (n = 0; n < written; n++) { if (n in in_log) a++; else if (n in in_old) b++; else c++ }
          print a + 0, b + 0, c + 0 }' CALLER BBS.LOG)
  echo "carry hardlink: $args: exit $code, note seen $noted of 1"
  echo "  records written $written, in the maintained log $1, only in the other name's old file $2 (expected), in neither $3; longest open $longest_open ms"
  if [ "$noted" -ne 1 ] || [ "$3" -ne 0 ]; then
    echo "  TARGET MISSED: note or records"
    failed=1
  fi
  cd "$WORK"
}

stopped() {
  reset_totals
  trials=${STOPPED_TRIALS:-3} k=0
  lease_time=/proc/sys/fs/lease-break-time
  before=$(cat "$lease_time" 2> /dev/null || echo "")
  set_to=""
  if [ -w "$lease_time" ] && echo 2 > "$lease_time" 2> /dev/null; then set_to=2; fi
  while [ $k -lt "$trials" ]; do
    rm -rf "$WORK/s"
    seeded "$WORK/s" reopen
    start_timed reopen CALLER 10
    # The first round's record (the first renameat2) is made under the lease: held there.
    # shellcheck disable=SC2086  # the operation's words are separate arguments
    COMSPEC=/bin/sh strace -qq -o /dev/null -e inject=rename:delay_enter=50ms \
      -e inject=renameat2:delay_enter=4s:when=1 "$ZAVO" CALLER $args > held.out 2>&1 || :
    # What the log holds now: a record that the next run purges as old was there (count.awk).
    grep -a -o 'REC [0-9]\{6\}' CALLER > seen || :
    run_zavo purge 1
    stop_timed
    count reopen "$written" "$DAYS" CALLER
    add_trial
    cd "$WORK"
    k=$((k + 1))
  done
  [ -z "$set_to" ] || echo "$before" > "$lease_time"
  extra="; lease-break time ${set_to:-$before} s, each run held 4 s under the lease"
  report_totals "carry stopped: $args held under the lease, then a normal run" "$trials" reopen
}

namespace() {
  if ! unshare --pid --fork --mount-proc true > /dev/null 2>&1; then
    echo "carry namespace: unshare --pid --fork --mount-proc is not permitted here, skipped"
    return
  fi
  reset_totals
  rm -rf "$WORK/n"
  seeded "$WORK/n" held
  start_writer held 10
  k=0
  while [ $k -lt 5 ]; do
    code=0
    # shellcheck disable=SC2086  # the operation's words are separate arguments
    COMSPEC=/bin/sh unshare --pid --fork --mount-proc "$ZAVO" CALLER $args > out 2>&1 || code=$?
    tally out
    k=$((k + 1))
  done
  stop_writer
  count held "$written" "$DAYS" CALLER
  add_trial
  [ "$held" -eq 5 ] || extra_missed="replaced"
  untimed="the writer holds the log open all along"
  report_totals "carry namespace: $args in its own PID namespace" 5 held
  untimed=""
  extra_missed=""
  cd "$WORK"
}

for scenario in "$@"; do
  case $scenario in
    fulldisk | twowrite | hardlink | stopped | namespace) "$scenario" ;;
    *) echo "carry: unknown scenario $scenario" >&2; exit 2 ;;
  esac
done
exit $failed
