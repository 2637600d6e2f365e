#!/usr/bin/env bash
# The nightly job end to end: examples/nightly/zavo-nightly, started as cron starts it (env -i),
# for three nodes sharing one archive directory over two nights, once with each shipped command
# file (move-tar.cmd, move-zip.cmd, made per node as the README says), while a BBS writer appends
# calls to the logs, and then a third night with nobody writing. It checks that
#   - every call written ends exactly once in a caller log or in an archive: none lost, none
#     twice, and no library log left beside the archives;
#   - the logs keep their owner, group and mode (as root: a numeric user "bbs" owns the 0660
#     logs and writes them; otherwise that part is skipped, and says so);
#   - the output stays short: no progress bytes, a few short lines per node;
#   - each run of the first two nights moved its old calls, or left the log as it was because
#     the BBS wrote during its read or held the log open for writing at the replacement (which
#     of these happens is the writer's timing), and every run of the quiet night moved;
#   - two nodes with the same library log picture make the job stop before any node, with the
#     logs untouched;
# and prints the figures: calls written, archived, kept in the logs, lost, duplicated.
# Usage: tests/nightly/nightly-test.sh ZAVO
set -euo pipefail
zavo=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
nightly=$source_dir/examples/nightly/zavo-nightly
# shellcheck source=tests/nightly/board.sh
source "$source_dir/tests/nightly/board.sh"

fail() {
  echo "nightly-test: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
writer_pid=
cleanup() {
  [ -z "$writer_pid" ] || kill "$writer_pid" 2>/dev/null || true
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

# The BBS writer: as the BBS user, appends a call dated $2 to each log of $1 in turn, until the
# file $1/stop appears; each id goes to $1/written.bbs once its call is written.
start_writer() {
  local script
  script="$(declare -f call)"'
    dir=$1 date=$2 night=$3 seq=0
    while [ ! -e "$dir/stop" ]; do
      seq=$((seq + 1))
      for node in 1 2 3; do
        call "$node" "$node-w$night-$seq" "$date" >>"$dir/logs/CALLER$node"
        echo "$node-w$night-$seq" >>"$dir/written.bbs"
      done
      sleep 0.03
    done'
  rm -f "$1/stop"
  "${as_bbs[@]}" bash -c "$script" writer "$1" "$2" "$3" &
  writer_pid=$!
}

stop_writer() {
  touch "$1/stop"
  wait "$writer_pid"
  writer_pid=
}

# The job as cron starts it: no environment but its own settings.
run_job() {
  local dir=$1
  env -i PATH=/usr/bin:/bin NODES="${nodes[*]}" CALLER_LOG="$dir/logs/CALLER@" \
    COMMAND_FILE="$dir/conf/move-n@.cmd" ARCHIVE_DIR="$dir/archive" ZAVO="$zavo" \
    sh "$nightly"
}

owners() { stat -c '%u:%g %a' "$1"/logs/CALLER*; }

# What the archives of the archive directory $1 hold, one after the other (and any other file
# there as it is).
archive_contents() {
  local file
  for file in "$1"/*; do
    case $file in
      *.TAR) tar -xOf "$file" ;;
      *.ZIP) python3 -c 'import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
for member in archive.infolist(): sys.stdout.buffer.write(archive.read(member))' "$file" ;;
      *) cat "$file" ;;
    esac
  done
}

# One board of three nodes with the command file $1 over two nights with the BBS writing, and a
# quiet third.
three_nights() {
  local sample=$1 dir=$scratch/${1%.cmd} night output node moved=0 changed=0 held=0
  mkdir -p "$dir/logs" "$dir/archive" "$dir/conf"
  chmod 755 "$dir" "$dir/logs"
  for node in "${nodes[@]}"; do
    sed "s/N1/N$node/" "$source_dir/examples/$sample" >"$dir/conf/move-n$node.cmd"
  done
  : >"$dir/written"
  : >"$dir/written.bbs"
  append_days "$dir" 0 44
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

  local written kept archived found lost duplicated strangers
  written=$(sort "$dir/written" "$dir/written.bbs")
  kept=$(cat "$dir"/logs/CALLER* | call_ids)
  archived=$(archive_contents "$dir/archive" | call_ids)
  found=$(printf '%s\n%s\n' "$kept" "$archived" | sed '/^$/d' | sort)
  lost=$(comm -23 <(echo "$written") <(uniq <<<"$found") | wc -l)
  duplicated=$(($(wc -l <<<"$found") - $(uniq <<<"$found" | wc -l)))
  strangers=$(comm -13 <(echo "$written") <(uniq <<<"$found") | wc -l)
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

# Two nodes with one picture: the job names the node and runs none of them.
shared_picture() {
  local dir=$scratch/shared output
  mkdir -p "$dir/logs" "$dir/archive" "$dir/conf"
  for node in "${nodes[@]}"; do cp "$source_dir/examples/move-tar.cmd" "$dir/conf/move-n$node.cmd"; done
  : >"$dir/written"
  append_days "$dir" 0 44
  cp -a "$dir/logs" "$dir/logs.before"
  if output=$(run_job "$dir" 2>&1); then fail "shared picture: the job succeeded:"$'\n'"$output"; fi
  [ "$output" = "zavo-nightly: node 2: $dir/conf/move-n2.cmd names its library logs \"N1MMDDYY.LOG\" as another node's file does; give each node its own (line 3); nothing done." ] ||
    fail "shared picture: the job said"$'\n'"$output"
  diff -r "$dir/logs.before" "$dir/logs" >/dev/null || fail "shared picture: a log changed"
  [ -z "$(ls "$dir/archive")" ] || fail "shared picture: the archive directory is not empty"
  echo "nightly-test: two nodes with one library log picture: the job stops before any node"
}

shared_picture
for sample in move-tar.cmd move-zip.cmd; do
  if [ "$sample" = move-zip.cmd ] && ! command -v zip >/dev/null; then
    echo "nightly-test: $sample: skipped (zip is not installed)"
    continue
  fi
  three_nights "$sample"
done
