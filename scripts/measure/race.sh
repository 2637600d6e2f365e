#!/bin/sh
# Two node logs in one directory on a file system of their own (a tmpfs mounted here, writable by
# root alone, as a root run needs), and a run on each started at the same moment, each from its
# own current directory on another file system, as each node's cron job runs from its own archive
# directory: the copy that each run
# makes beside its log must stay its own. TRIALS trials of /PURGE 30, then TRIALS of /MOVE 30,
# on logs of LINES lines. After a trial each log must hold what a run on it alone makes of it
# (or, after a refusal, its old content), each library log likewise, and a user's own file
# "zavolog.tmp" beside the logs must be as it was. The mount needs root: skipped without it.
#
# Usage: scripts/measure/race.sh [path/to/zavo] [TRIALS] [LINES]       (default 20, 20000)
set -eu
. "$(dirname "$0")/common.sh"
trials=${2:-20}
lines=${3:-20000}
NODES=$WORK/nodes
mkdir "$NODES" "$WORK/a" "$WORK/b"
if ! mount -t tmpfs -o mode=0755,size=$((lines * 64 * 8 / 1048576 + 4))m tmpfs "$NODES" 2> /dev/null; then
  echo "race: cannot mount a tmpfs here (not root?): the two-logs race is skipped"
  exit 0
fi
trap 'umount "$NODES"; cleanup' EXIT

# node_log N: a log of $lines calls of node N over 43 days, in $WORK/pristine.N.
node_log() {
  awk -v lines="$lines" -v node="$1" 'BEGIN {
    for (i = 0; i < lines; i++) {
      d = int(i * 43 / lines)
      m = d < 31 ? 10 : 11
      day = d < 31 ? d + 1 : d - 30
      printf "%-62s\r\n", sprintf("%02d-%02d-94 (%02d:%02d) (%d) NODE%d CALLER %06d", m, day,
                                  int(i / 60) % 24, i % 60, node, node, i)
    }
  }' > "$WORK/pristine.$1"
}

# place: both logs as they were, the user's file beside them, both directories empty but for
# their move command files.
place() {
  for node in 1 2; do cp "$WORK/pristine.$node" "$NODES/CALLER$node"; done
  echo "the user's own notes" > "$NODES/zavolog.tmp"
  for dir in a b; do
    rm -rf "${WORK:?}/$dir"
    mkdir "$WORK/$dir"
  done
  printf 'tar -rf $ #\r\nARCmmyy.TAR\r\nN1mmddyy.LOG\r\n' > "$WORK/a/move.cmd"
  printf 'tar -rf $ #\r\nARCmmyy.TAR\r\nN2mmddyy.LOG\r\n' > "$WORK/b/move.cmd"
}

# node_run OP NODE DIR: the run on node NODE's log from DIR once the file "go" appears; its exit
# code goes into DIR/code.
node_run() {
  op_args "$1" 0
  cd "$WORK/$3"
  until [ -e "$WORK/go" ]; do :; done
  code=0
  # shellcheck disable=SC2086  # the operation's words are separate arguments
  COMSPEC=/bin/sh "$ZAVO" "$NODES/CALLER$2" $args > out 2>&1 || code=$?
  echo $code > code
}

node_log 1
node_log 2
for op in purge move; do
  # What a run alone makes of each log.
  place
  touch "$WORK/go"
  for node in 1 2; do
    dir=a
    [ $node = 1 ] || dir=b
    (node_run $op $node $dir)
    [ "$(cat "$WORK/$dir/code")" = 0 ] || { echo "race: a run alone failed:"; cat "$WORK/$dir/out"; exit 1; }
    cp "$NODES/CALLER$node" "$WORK/expected.$op.$node"
    cat "$WORK/$dir/N$node"*.LOG 2> /dev/null | cksum > "$WORK/expected-library.$op.$node"
  done
  rm "$WORK/go"
  crossed=0 damaged=0 refused=0 user_file=0 left=0
  t=0
  while [ $t -lt "$trials" ]; do
    place
    (node_run $op 1 a) &
    (node_run $op 2 b) &
    sleep 0.05
    touch "$WORK/go"
    wait
    rm "$WORK/go"
    trial_crossed=0
    for node in 1 2; do
      dir=a
      [ $node = 1 ] || dir=b
      log=$NODES/CALLER$node
      code=$(cat "$WORK/$dir/code")
      [ "$code" = 0 ] || refused=$((refused + 1))
      library=$(cat "$WORK/$dir/N$node"*.LOG 2> /dev/null | cksum)
      if grep -q "NODE$((3 - node))" "$log"; then
        trial_crossed=1
      elif cmp -s "$log" "$WORK/expected.$op.$node" &&
        [ "$library" = "$(cat "$WORK/expected-library.$op.$node")" ]; then
        :
      elif [ "$code" != 0 ] && cmp -s "$log" "$WORK/pristine.$node" &&
        [ "$library" = "$(: | cksum)" ]; then
        :
      else
        damaged=$((damaged + 1))
      fi
    done
    crossed=$((crossed + trial_crossed))
    [ "$(cat "$NODES/zavolog.tmp" 2> /dev/null)" = "the user's own notes" ] || user_file=$((user_file + 1))
    for file in "$NODES"/* "$NODES"/.[!.]*; do
      case ${file##*/} in CALLER1 | CALLER2 | zavolog.tmp | '*' | '.[!.]*') ;; *) left=$((left + 1)) ;; esac
    done
    t=$((t + 1))
  done
  op_args $op 0
  printf 'race %s, two logs of %s lines on a tmpfs, runs from two directories at once: %s trials\n' \
    "$args" "$lines" "$trials"
  printf '  trials with crossed logs %s, logs otherwise damaged %s, runs that did not end with 0 %s, the user'"'"'s zavolog.tmp removed in %s trials, files left beside the logs %s\n' \
    $crossed $damaged $refused $user_file $left
  missed=""
  [ $crossed -eq 0 ] || missed="$missed crossed"
  [ $damaged -eq 0 ] || missed="$missed damaged"
  [ $user_file -eq 0 ] || missed="$missed user-file"
  gate_targets "$missed"
done
exit $failed
