#!/bin/sh
# An independent fault sweep over the built program: for each system call that changes files
# (write, fsync, rename, renameat2, unlink, openat), every call of a /FIX run in turn fails with
# an error, or the process is killed there; after each run the caller log must hold its old or
# its new content, byte for byte.
#
# Usage: scripts/strace-sweep.sh [path/to/zavo]      (default: build/zavo)
set -eu

ZAVO=$(realpath "${1:-build/zavo}")
command -v strace >/dev/null || { echo "strace-sweep: strace is not installed, skipped"; exit 0; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A log that /FIX changes: 40 short lines, on the 64-byte grid (40 * 8 = 320 = 5 * 64).
i=0
: > "$WORK/old"
while [ $i -lt 40 ]; do printf 'LINE%02d\r\n' $i >> "$WORK/old"; i=$((i + 1)); done
mkdir "$WORK/ref"
cp "$WORK/old" "$WORK/ref/CALLER"
(cd "$WORK/ref" && COMSPEC=/bin/sh "$ZAVO" CALLER /FIX > /dev/null)
cp "$WORK/ref/CALLER" "$WORK/new"
cmp -s "$WORK/old" "$WORK/new" && { echo "strace-sweep: /FIX did not change the log"; exit 1; }

failures=0
runs=0
for call in write fsync rename renameat2 unlink openat; do
  # How often the run makes this call.
  rm -rf "$WORK/run" && mkdir "$WORK/run" && cp "$WORK/old" "$WORK/run/CALLER"
  (cd "$WORK/run" && strace -f -qq -o "$WORK/trace" -e trace="$call" "$ZAVO" CALLER /FIX \
    > /dev/null) || true
  n=$(grep -c "^[0-9]* *$call(" "$WORK/trace" || true)
  k=1
  while [ "$k" -le "$n" ]; do
    for fault in error=ENOSPC error=EIO signal=KILL; do
      case "$call:$fault" in
        openat:error=ENOSPC) fault=error=EACCES ;;
        rename*:error=ENOSPC | unlink:error=ENOSPC) fault=error=EACCES ;;
      esac
      rm -rf "$WORK/run" && mkdir "$WORK/run" && cp "$WORK/old" "$WORK/run/CALLER"
      (cd "$WORK/run" && COMSPEC=/bin/sh strace -f -qq -o /dev/null \
        -e inject="$call:$fault:when=$k" "$ZAVO" CALLER /FIX > "$WORK/out" 2>&1 || :) 2>/dev/null
      runs=$((runs + 1))
      # Then a following clean run, which must leave the log repaired and no temporary file.
      state=bad
      if cmp -s "$WORK/run/CALLER" "$WORK/old" || cmp -s "$WORK/run/CALLER" "$WORK/new"; then
        (cd "$WORK/run" && COMSPEC=/bin/sh "$ZAVO" CALLER /FIX > /dev/null 2>&1) || true
        if cmp -s "$WORK/run/CALLER" "$WORK/new" && [ ! -e "$WORK/run/ZAVOLOG.TMP" ]; then
          state=ok
        fi
      fi
      if [ "$state" != ok ]; then
        failures=$((failures + 1))
        echo "strace-sweep: $call call $k ($fault): log damaged or not repaired afterwards"
        tail -n 2 "$WORK/out"
      fi
    done
    k=$((k + 1))
  done
  echo "strace-sweep /FIX $call: $n calls"
done
echo "strace-sweep /FIX: $runs runs, $failures failures"
[ "$failures" -eq 0 ]
