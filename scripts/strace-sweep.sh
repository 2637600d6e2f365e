#!/bin/sh
# An independent fault sweep over the built program: for each system call that changes files
# or takes a lock or sets access rights (write, writev, fsync, rename, renameat2, link, unlink,
# openat, flock, fchmod, fchown), every call of a /FIX run and of a /PURGE 30 run in turn fails
# with an error, or the process is killed there; after each run the caller log must hold its old
# or its new content, byte for byte, and a following clean run must leave the new content and no
# temporary file nor a second name of a replaced log nor a lock file (one that a killed or faulted
# run left is the following run's to take over and remove).
# Then a dry run of each operation must make no system call that changes a file at all.
#
# Usage: scripts/strace-sweep.sh [path/to/zavo]      (default: build/zavo)
set -eu

ZAVO=$(realpath "${1:-build/zavo}")
command -v strace >/dev/null || { echo "strace-sweep: strace is not installed, skipped"; exit 0; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Runs zavo on CALLER in directory $1 with the operation in $2 (and $3), output to stdout.
zavo_in() {
  dir=$1
  shift
  (cd "$dir" && COMSPEC=/bin/sh "$ZAVO" CALLER "$@")
}

# A log that /FIX changes: 40 short lines, on the 64-byte grid (40 * 8 = 320 = 5 * 64).
i=0
: > "$WORK/fix.log"
while [ $i -lt 40 ]; do printf 'LINE%02d\r\n' $i >> "$WORK/fix.log"; i=$((i + 1)); done

# A log that /PURGE 30 cuts: one call a day from 01-01-92 to 02-29-92, each a dated record and
# an undated one.
: > "$WORK/purge.log"
for month in 01 02; do
  last=31
  [ "$month" = 02 ] && last=29
  day=1
  while [ $day -le $last ]; do
    printf '%-62s\r\n' "$(printf '%s-%02d-92 (10:00) (1) CALLER %s' $month $day $day)" \
      >> "$WORK/purge.log"
    printf '%-62s\r\n' "      Minutes Used: 5" >> "$WORK/purge.log"
    day=$((day + 1))
  done
done

failures=0
runs=0

# sweep NAME LOG ARGS...: the sweep of one operation on one log.
sweep() {
  name=$1
  log=$2
  shift 2
  rm -rf "$WORK/ref" && mkdir "$WORK/ref" && cp "$log" "$WORK/ref/CALLER"
  zavo_in "$WORK/ref" "$@" > /dev/null
  cp "$WORK/ref/CALLER" "$WORK/new"
  cmp -s "$log" "$WORK/new" && { echo "strace-sweep: $name did not change the log"; exit 1; }
  for call in write writev fsync rename renameat2 link unlink openat flock fchmod fchown; do
    # How often the run makes this call.
    rm -rf "$WORK/run" && mkdir "$WORK/run" && cp "$log" "$WORK/run/CALLER"
    (cd "$WORK/run" && COMSPEC=/bin/sh strace -f -qq -o "$WORK/trace" -e trace="$call" \
      "$ZAVO" CALLER "$@" > /dev/null) || true
    n=$(grep -c "^[0-9]* *$call(" "$WORK/trace" || true)
    # The calls to fail, by their number among this run's calls of that kind: all but the opens
    # of /proc, where the run looks for other writers of the log once per running process (a
    # failed look there only hides a writer, and a busy machine has hundreds). Their count can
    # differ in the faulted run, so a later number may land on another call: still a fault.
    ks=$(grep "^[0-9]* *$call(" "$WORK/trace" | awk '!/"\/proc\//{ print NR }' || true)
    for k in $ks; do
      for fault in error=ENOSPC error=EIO signal=KILL; do
        case "$call:$fault" in
          openat:error=ENOSPC) fault=error=EACCES ;;
          rename*:error=ENOSPC | unlink:error=ENOSPC) fault=error=EACCES ;;
          flock:error=ENOSPC) fault=error=ENOLCK ;;
          fchmod:error=ENOSPC | fchown:error=ENOSPC) fault=error=EPERM ;;
        esac
        rm -rf "$WORK/run" && mkdir "$WORK/run" && cp "$log" "$WORK/run/CALLER"
        (cd "$WORK/run" && COMSPEC=/bin/sh strace -f -qq -o /dev/null \
          -e inject="$call:$fault:when=$k" "$ZAVO" CALLER "$@" > "$WORK/out" 2>&1 || :) \
          2>/dev/null
        runs=$((runs + 1))
        # Then a following clean run, which must leave the new log and no temporary file, second
        # name or lock file.
        state=bad
        if cmp -s "$WORK/run/CALLER" "$log" || cmp -s "$WORK/run/CALLER" "$WORK/new"; then
          zavo_in "$WORK/run" "$@" > /dev/null 2>&1 || true
          if cmp -s "$WORK/run/CALLER" "$WORK/new" && [ ! -e "$WORK/run/ZAVOLOG.TMP" ] &&
            ! ls "$WORK/run" | grep -q -e '^ZAVOREC\.' -e '^ZAVOLCK'; then
            state=ok
          fi
        fi
        if [ "$state" != ok ]; then
          failures=$((failures + 1))
          echo "strace-sweep: $name: $call call $k ($fault): log damaged or not repaired afterwards"
          tail -n 2 "$WORK/out"
        fi
      done
    done
    echo "strace-sweep $name $call: $n calls, $(echo $ks | wc -w) of them failed in turn"
  done
}

sweep /FIX "$WORK/fix.log" /FIX
sweep "/PURGE 30" "$WORK/purge.log" /PURGE 30

# The dry run: every call that could write, create, flush, rename, remove, truncate or re-mode a
# file is traced; only writes to standard output and opens without O_CREAT or O_TRUNC may appear.
changing_calls=write,pwrite64,writev,fsync,fdatasync,sync_file_range,rename,renameat,renameat2
changing_calls=$changing_calls,unlink,unlinkat,ftruncate,truncate,link,linkat,mkdir,mkdirat
changing_calls=$changing_calls,chmod,fchmod,fchmodat,fchown,fchownat,utimensat,openat,open,creat
for operation in "/FIX" "/APPEND /MARKER note" "/SPLIT" "/PURGE 30" "/MOVE 30 move.cmd"; do
  rm -rf "$WORK/dry" && mkdir "$WORK/dry" && cp "$WORK/purge.log" "$WORK/dry/CALLER"
  printf 'tar -rf $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n' > "$WORK/dry/move.cmd"
  # shellcheck disable=SC2086  # the operation's words are separate arguments
  (cd "$WORK/dry" && COMSPEC=/bin/sh strace -f -qq -o "$WORK/trace" -e trace="$changing_calls" \
    "$ZAVO" CALLER /DRY $operation > /dev/null)
  changing=$(grep -v -e '^[0-9]* *write(1,' -e '^[0-9]* *writev(1,' -e '^[0-9]* *open' "$WORK/trace" \
    || true)
  creating=$(grep -e '^[0-9]* *open.*O_CREAT' -e '^[0-9]* *open.*O_TRUNC' "$WORK/trace" || true)
  changing=$changing$creating
  runs=$((runs + 1))
  if [ -n "$changing" ]; then
    failures=$((failures + 1))
    echo "strace-sweep: the dry run of $operation changed files:"
    echo "$changing"
  fi
done
echo "strace-sweep: dry runs traced"

echo "strace-sweep: $runs runs, $failures failures"
[ "$failures" -eq 0 ]
