#!/usr/bin/env bash
# The nightly job end to end: examples/nightly/zavo-nightly, started as cron starts it (env -i),
# for three nodes sharing one archive directory, with each shipped command file (move-tar.cmd,
# move-zip.cmd, move-xz.cmd, made per node as the README says). It checks that
#   - over two nights while a BBS writer appends calls to the logs, and a third night with nobody
#     writing, every call written ends exactly once in a caller log or in an archive: none lost,
#     none twice, and no library log left beside the archives;
#   - the logs keep their owner, group and mode (as root: a numeric user "bbs" owns the 0660
#     logs and writes them; otherwise that part is skipped, and says so);
#   - the output stays short: no progress bytes, the banner once, a few short lines per node;
#   - each run of the first two nights moved its old calls, or left the log as it was because
#     the BBS wrote during its read or held the log open for writing at the replacement (which
#     of these happens is the writer's timing), and every run of the quiet night moved;
#   - a command file with "$1" typed for "$l" at any one place loses no call: the archive holds
#     the library log whole, or the library log stays and the job fails;
#   - an archive disk too full for the night (a small tmpfs; skipped where none can be mounted)
#     loses no call and leaves every archive sound, and the next night with room succeeds;
#   - one node's fault stops no other node: a missing command file, one without line 3, one
#     that shares another node's library log picture, an archiver stuck on a FIFO (bounded by
#     NODE_TIMEOUT); the end of the output names each failed node and its first error line;
# and prints the figures: calls written, archived, kept in the logs, lost, duplicated.
# Usage: tests/nightly/nightly-test.sh ZAVO
# SAMPLES_DIR (default examples/ of the source tree) names where the command files are taken
# from: the same checks then judge other command files.
set -euo pipefail
zavo=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
nightly=$source_dir/examples/nightly/zavo-nightly
samples=${SAMPLES_DIR:-$source_dir/examples}
# shellcheck source=tests/nightly/board.sh
source "$source_dir/tests/nightly/board.sh"

scratch=$(mktemp -d)
writer_pid=
mounted=
cleanup() {
  [ -z "$writer_pid" ] || kill "$writer_pid" 2>/dev/null || true
  [ -z "$mounted" ] || umount "$mounted"
  rm -rf "$scratch"
}
trap cleanup EXIT
# The BBS user must reach the logs.
chmod 755 "$scratch"

# As root, the BBS is a user and group of a numeric id that no account uses.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  bbs=4711
  while getent passwd "$bbs" >/dev/null || getent group "$bbs" >/dev/null; do bbs=$((bbs + 1)); done
  as_bbs=(setpriv --reuid="$bbs" --regid="$bbs" --clear-groups)
else
  bbs=
  as_bbs=()
  echo "nightly-test: owner and group: skipped (not root, or no setpriv): the logs stay $(id -un)'s"
fi

# The job as cron starts it: no environment but its own settings (NODES, DAYS, NODE_TIMEOUT
# and LOG as the caller sets them).
run_job() {
  local dir=$1
  env -i PATH=/usr/bin:/bin NODES="${NODES:-${nodes[*]}}" CALLER_LOG="$dir/logs/CALLER@" \
    COMMAND_FILE="$dir/conf/move-n@.cmd" ARCHIVE_DIR="$dir/archive" ZAVO="$zavo" \
    DAYS="${DAYS:-30}" NODE_TIMEOUT="${NODE_TIMEOUT:-30m}" LOG="${LOG:-}" sh "$nightly"
}

# A board in $1 with the command file $2 per node (none when empty), its calls of days 0 to 44.
new_board() {
  local dir=$1 sample=$2 node
  mkdir -p "$dir/logs" "$dir/archive" "$dir/conf"
  chmod 755 "$dir" "$dir/logs"
  for node in "${nodes[@]}"; do
    [ -z "$sample" ] || sed "s/N1/N$node/" "$samples/$sample" >"$dir/conf/move-n$node.cmd"
  done
  : >"$dir/written"
  : >"$dir/written.bbs"
  append_days "$dir" 0 44
}

owners() { stat -c '%u:%g %a' "$1"/logs/CALLER*; }

# What the archives of the archive directory $1 hold, one after the other (and any other file
# there as it is but library logs; a directory holds a compressed file per library log).
archive_contents() {
  local file
  for file in "$1"/*; do
    case $file in
      */N*.LOG) ;;
      *.TAR) tar -xOf "$file" ;;
      *.ZIP) python3 -c 'import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
for member in archive.infolist(): sys.stdout.buffer.write(archive.read(member))' "$file" ;;
      *) if [ -d "$file" ]; then find "$file" -type f -exec xz -dc {} +; else cat "$file"; fi ;;
    esac
  done
}

# Fails unless every archive in the archive directory $1 reads whole and no half-made one is
# left; $2 names the case.
archives_sound() {
  local file
  for file in "$1"/*; do
    case $file in
      *.TAR) tar -tf "$file" >/dev/null 2>&1 || fail "$2: $file is broken: $(tar -tf "$file" 2>&1 | tail -1)" ;;
      *.ZIP) unzip -tqq "$file" >/dev/null 2>&1 || fail "$2: $file is broken" ;;
      *.new) fail "$2: a half-made archive is left: $file" ;;
      *) [ ! -d "$file" ] || find "$file" -type f -exec xz -t {} + || fail "$2: a file in $file is broken" ;;
    esac
  done
}

# Counts the calls of the board in $1 in its logs and archives against those written: sets
# written, kept, archived, lost, duplicated and strangers. With $2 "left", the library logs left
# beside the archives count too, for the lost calls only (after a failed archiver the archive
# may hold them as well).
tally() {
  local found left=
  written=$(sort "$1/written" "$1/written.bbs")
  kept=$(cat "$1"/logs/CALLER* | call_ids)
  if [ "${2:-}" = left ]; then left=$(cat "$1"/archive/N*.LOG 2>/dev/null | call_ids || true); fi
  archived=$(archive_contents "$1/archive" | call_ids)
  found=$(printf '%s\n%s\n' "$kept" "$archived" | sed '/^$/d' | sort)
  lost=$(comm -23 <(echo "$written") <(printf '%s\n%s\n' "$found" "$left" | sort -u) | wc -l)
  duplicated=$(($(wc -l <<<"$found") - $(uniq <<<"$found" | wc -l)))
  strangers=$(comm -13 <(echo "$written") <(uniq <<<"$found") | wc -l)
}

# One board of three nodes with the command file $1 over two nights with the BBS writing, and a
# quiet third.
three_nights() {
  local sample=$1 dir=$scratch/${1%.cmd} night output moved=0 changed=0 held=0
  new_board "$dir" "$sample"
  if [ -n "$bbs" ]; then
    chown "$bbs:$bbs" "$dir"/logs/CALLER* "$dir/written.bbs"
    chmod 0660 "$dir"/logs/CALLER*
  fi
  local before
  before=$(owners "$dir")

  for night in 1 2 3; do
    # During the day the board took ten more days of calls; in the first two nights the BBS
    # goes on writing.
    [ "$night" -eq 1 ] || append_days "$dir" $((night * 10 + 25)) $((night * 10 + 34))
    [ "$night" -eq 3 ] || start_writer "$dir" "${days[$((night * 10 + 34))]}" "$night"
    output=$dir/night$night.out
    run_job "$dir" >"$output" 2>&1 || true
    [ "$night" -eq 3 ] || stop_writer "$dir"
    [ "$(owners "$dir")" = "$before" ] ||
      fail "$sample, night $night: the logs were"$'\n'"$before"$'\n'"and are"$'\n'"$(owners "$dir")"
    ! grep -q $'\b' "$output" || fail "$sample, night $night: progress bytes in the output"
    [ "$(wc -l <"$output")" -le $((${#nodes[@]} * 15)) ] && [ "$(wc -L <"$output")" -le 300 ] ||
      fail "$sample, night $night: the output is long:"$'\n'"$(cat "$output")"
    ! ls "$dir"/archive/N*.LOG >/dev/null 2>&1 ||
      fail "$sample, night $night: library logs left beside the archive: $(ls "$dir/archive")"
    [ "$(grep -c '^ZAVO - ' "$output")" -eq 1 ] ||
      fail "$sample, night $night: the banner is not there once:"$'\n'"$(cat "$output")"
    archives_sound "$dir/archive" "$sample, night $night"
    if [ "$night" -eq 3 ]; then
      [ "$(grep -c '^ZAVO Move Shell successful on: ' "$output")" -eq ${#nodes[@]} ] ||
        fail "$sample, the quiet night: not every node moved:"$'\n'"$(cat "$output")"
      continue
    fi
    # Each node's run moved its old calls, or left the log as it was because the BBS wrote
    # during its read or held the log open (those calls then wait for the next night).
    moved=$((moved + $(grep -c '^ZAVO Move Shell successful on: ' "$output" || true)))
    changed=$((changed + $(grep -c '" changed while it was being processed\. Nothing done\.$' \
      "$output" || true)))
    held=$((held + $(grep -c '^Runtime error 5 at delete .*/LOGS/CALLER[0-9]\.$' "$output" || true)))
  done
  [ $((moved + changed + held)) -eq $((2 * ${#nodes[@]})) ] ||
    fail "$sample: of $((2 * ${#nodes[@]})) runs $moved moved, $changed found the log changed and" \
      "$held found it held open:"$'\n'"$(cat "$dir"/night*.out)"

  local written kept archived lost duplicated strangers
  tally "$dir"
  echo "nightly-test: $sample, ${#nodes[@]} nodes, 2 nights and a quiet one: calls written" \
    "$(wc -l <<<"$written")" \
    "($(wc -l <"$dir/written.bbs") by the BBS writer during the runs), archived" \
    "$(wc -l <<<"$archived"), kept $(wc -l <<<"$kept"), lost $lost, duplicated $duplicated;" \
    "runs of the 2 nights: moved $moved, log left as the BBS wrote meanwhile $changed, as it" \
    "held the log open $held;" \
    "job output $(cat "$dir"/night*.out | wc -l) lines"
  [ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] && [ "$strangers" -eq 0 ] ||
    fail "$sample: $lost calls lost, $duplicated found twice, $strangers never written"
}


# The job's output $2 of the case $1 ends with a line per failed node and the list: $3 is the
# nodes that failed, $4... the start of each one's first error line (40 characters are
# compared), in that order.
failures_named() {
  local case=$1 output=$2 failed=$3 node expected cut
  shift 3
  expected=$(for node in $failed; do printf 'zavo-nightly: node %s failed: %s\n' "$node" "$1"; shift; done
    echo "zavo-nightly: failed on node(s) $failed")
  cut='s/^\(zavo-nightly: node [0-9]* failed: \)\(.\{0,40\}\).*/\1\2/'
  [ "$(tail -n $(($(wc -w <<<"$failed") + 1)) <<<"$output" | sed "$cut")" = "$(sed "$cut" <<<"$expected")" ] ||
    fail "$case: the job ends"$'\n'"$(tail -n 5 <<<"$output")"$'\n'"and not"$'\n'"$expected"
}

# One node's slip stops no other: node 2 lacks its command file, node 3's has no line 3 (the
# output in a log file, as the cron file has it: what cron mails is the end alone); then nodes
# 2 and 3 share node 1's picture. Node 1 moves each time; the logs of the others stay.
one_node_never_stops_another() {
  local dir=$scratch/slips output mail node
  new_board "$dir" move-tar.cmd
  rm "$dir/conf/move-n2.cmd"
  sed -i 3d "$dir/conf/move-n3.cmd"
  cp -a "$dir/logs" "$dir/logs.before"
  if mail=$(LOG=$dir/zavo.log run_job "$dir" 2>&1); then fail "slips: the job succeeded:"$'\n'"$mail"; fi
  output=$(cat "$dir/zavo.log")
  [ "$mail" = "$(tail -n 3 <<<"$output")"$'\n'"zavo-nightly: the whole output is in $dir/zavo.log" ] ||
    fail "slips: cron would mail"$'\n'"$mail"
  grep -q '^ZAVO Move Shell successful on: "a=[^ ]* l=N1' <<<"$output" ||
    fail "slips: node 1 did not move:"$'\n'"$output"
  failures_named slips "$output" "2 3" \
    "node 2 has no move command file $dir/conf/move-n2.cmd; node 2 skipped." \
    "node 3: $dir/conf/move-n3.cmd has no line 3, the library log picture"
  cmp -s "$dir/logs.before/CALLER2" "$dir/logs/CALLER2" &&
    cmp -s "$dir/logs.before/CALLER3" "$dir/logs/CALLER3" || fail "slips: the log of node 2 or 3 changed"

  dir=$scratch/shared
  new_board "$dir" ""
  for node in "${nodes[@]}"; do cp "$samples/move-tar.cmd" "$dir/conf/move-n$node.cmd"; done
  cp -a "$dir/logs" "$dir/logs.before"
  if output=$(run_job "$dir" 2>&1); then fail "shared picture: the job succeeded:"$'\n'"$output"; fi
  failures_named "shared picture" "$output" "2 3" \
    "node 2: $dir/conf/move-n2.cmd names its library logs \"N1MMDDYY.LOG\" as node 1's file does; give each node its own (line 3); node 2 skipped." \
    "node 3: $dir/conf/move-n3.cmd names its library logs \"N1MMDDYY.LOG\" as node 1's file does"
  grep -q '^ZAVO Move Shell successful on: ' <<<"$output" || fail "shared picture: node 1 did not move"
  cmp -s "$dir/logs.before/CALLER2" "$dir/logs/CALLER2" || fail "shared picture: node 2's log changed"
  echo "nightly-test: a missing command file, one without line 3, a shared picture: only that node fails, named with its reason"
}

# A FIFO in place of node 2's archive blocks its archiver: the run is stopped at NODE_TIMEOUT,
# node 3 moves, and no call is lost (node 2's library log stays).
stuck_archiver() {
  local dir=$scratch/stuck output
  new_board "$dir" move-tar.cmd
  sed -i '2s/.*/FIFO/' "$dir/conf/move-n2.cmd"
  mkfifo "$dir/archive/FIFO"
  if output=$(NODE_TIMEOUT=2s run_job "$dir" 2>&1); then fail "stuck archiver: the job succeeded"; fi
  failures_named "stuck archiver" "$output" 2 "stopped after 2s (NODE_TIMEOUT)"
  [ "$(grep -c '^ZAVO Move Shell successful on: ' <<<"$output")" -eq 2 ] ||
    fail "stuck archiver: nodes 1 and 3 did not both move:"$'\n'"$output"
  rm "$dir/archive/FIFO"
  tally "$dir" left
  [ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] || fail "stuck archiver: $lost lost, $duplicated twice"
  echo "nightly-test: an archiver stuck on a FIFO costs its node alone (NODE_TIMEOUT), no call lost"
}

# The command file $1 with "$1" typed for its $2-th "$l", on standard output.
with_typo() {
  awk -v k="$2" 'NR == 1 { out = ""; n = 0
      while ((i = index($0, "\"$l\"")) > 0) {
        n++; out = out substr($0, 1, i - 1) (n == k ? "\"$1\"" : "\"$l\""); $0 = substr($0, i + 4) }
      $0 = out $0 } { print }' "$1"
}

# Each "$l" of the command file $1 in turn typed as "$1", one node, one night: every call is in
# the log, the archive or the library log left beside it, and a job that succeeded left none.
typos() {
  local sample=$1 places place dir output status
  places=$(head -n 1 "$samples/$sample" | grep -o '"\$l"' | wc -l)
  for place in $(seq 1 "$places"); do
    dir=$scratch/typo-${sample%.cmd}-$place
    new_board "$dir" ""
    with_typo "$samples/$sample" "$place" >"$dir/conf/move-n1.cmd"
    status=0
    output=$(NODES=1 run_job "$dir" 2>&1) || status=$?
    tally "$dir" left
    [ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] ||
      fail "$sample with \"\$1\" for its \"\$l\" number $place: $lost calls lost, $duplicated" \
        "twice; the job exited with $status:"$'\n'"$output"
    [ "$status" -ne 0 ] || ! ls "$dir"/archive/N*.LOG >/dev/null 2>&1 ||
      fail "$sample, typo $place: the job succeeded and left the library log"
    archives_sound "$dir/archive" "$sample, typo $place"
  done
  echo "nightly-test: $sample with \"\$1\" for \"\$l\" at each of its $places places: no call lost"
}

# The archive directory on a small tmpfs: night 1 moves most calls into the month's archive;
# night 2 finds the disk full but for the room ZAVO asks for, so the archiver has too little;
# night 3 has room again. Every archive stays sound, no call is lost or doubled, night 3 moves.
full_disk() {
  local sample=$1 dir=$scratch/full-${1%.cmd} avail need
  new_board "$dir" "$sample"
  if ! mount -t tmpfs -o size=2m,mode=755 tmpfs "$dir/archive" 2>/dev/null; then
    echo "nightly-test: $sample on a full archive disk: skipped (no tmpfs can be mounted here)"
    return 0
  fi
  mounted=$dir/archive
  DAYS=5 NODES=1 run_job "$dir" >"$dir/night1.out" 2>&1 ||
    fail "$sample, full disk, night 1 with room failed:"$'\n'"$(cat "$dir/night1.out")"
  append_days "$dir" 45 64
  # Room for ZAVO's temporary files (one and a half times the log) and a few pages more.
  need=$(($(stat -c %s "$dir/logs/CALLER1") * 3 / 2 + 3 * 4096))
  avail=$(df --output=avail -B1 "$dir/archive" | tail -n 1)
  head -c $((avail - need)) /dev/zero >"$dir/archive/FILLER"
  DAYS=2 NODES=1 run_job "$dir" >"$dir/night2.out" 2>&1 || true
  rm "$dir/archive/FILLER"
  archives_sound "$dir/archive" "$sample on a full disk"
  tally "$dir" left
  [ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] ||
    fail "$sample on a full disk: $lost calls lost, $duplicated twice:"$'\n'"$(cat "$dir/night2.out")"
  append_days "$dir" 65 70
  DAYS=2 NODES=1 run_job "$dir" >"$dir/night3.out" 2>&1 ||
    fail "$sample, the night after the full disk failed:"$'\n'"$(cat "$dir/night3.out")"
  archives_sound "$dir/archive" "$sample, the night after the full disk"
  tally "$dir" left
  [ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] || fail "$sample after a full disk: $lost lost, $duplicated twice"
  echo "nightly-test: $sample on a full archive disk: $(grep -q 'Unsuccessful' "$dir/night2.out" &&
    echo "the archiver failed, the library log stayed" || echo "it fitted"), every archive sound, no call lost; the next night moved"
  umount "$dir/archive"
  mounted=
}

one_node_never_stops_another
stuck_archiver
for sample in move-tar.cmd move-zip.cmd move-xz.cmd; do
  if [ "$sample" = move-zip.cmd ] && ! { command -v zip && command -v unzip; } >/dev/null; then
    echo "nightly-test: $sample: skipped (zip or unzip is not installed)"
    continue
  fi
  typos "$sample"
  full_disk "$sample"
  three_nights "$sample"
done
