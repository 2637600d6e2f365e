#!/usr/bin/env bash
# Runs ZAVO's streaming operations side by side with the machine's copy limit (cp, cp + sync)
# and with awk peers doing the same jobs, on generated caller logs, and prints the table of
# figures with their targets.
#
# Usage: bench/run.sh
# Environment: BENCH_DIR  scratch directory (default /tmp/zavo-bench; never inside the repo)
#              ZAVO       the program (default build/zavo, built as Release when missing)
#              RUNS       timed rounds (default 5); BIG, SMALL: log sizes (default 1G, 64M)
#
# "rm" is a reference, not a peer: it frees a log of the same size, as replacing the log does
# at the end of /FIX, /PURGE and /MOVE (cp + sync never does).
#
# Every round runs each command once, in an order rotated from round to round, so that a slow
# spell of the disk falls on all of them alike; the table shows medians. Before every timed run
# the log is restored from its copy, the outputs of earlier runs are removed and everything is
# flushed (the same preparation for every command), so each run starts from a clean, warm state.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=${BENCH_DIR:-/tmp/zavo-bench}
zavo=${ZAVO:-$repo/build/zavo}
runs=${RUNS:-5}
big=${BIG:-1G}
small=${SMALL:-64M}
peers=$repo/bench/peers
make_log=$repo/bench/make_caller_log.py

case $bench_dir/ in "$repo"/*) echo "BENCH_DIR must lie outside the repository" >&2; exit 2;; esac

install_package() {
  if [ "$(id -u)" = 0 ]; then apt-get install -y "$1"; else sudo apt-get install -y "$1"; fi
}
command -v hyperfine >/dev/null || install_package hyperfine
[ -x /usr/bin/time ] || install_package time
command -v script >/dev/null || install_package bsdutils
command -v strace >/dev/null || install_package strace

if [ ! -x "$zavo" ]; then
  (cd "$repo" && cmake --preset default && cmake --build build)
fi
zavo=$(realpath "$zavo")

mkdir -p "$bench_dir/work"
cd "$bench_dir"
rm -f results-*.json
echo "== generating logs in $bench_dir"
python3 "$make_log" --size "$big" --seed 7 big.log
python3 "$make_log" --size "$small" --seed 7 small.log
python3 "$make_log" --size 64K --seed 7 scan-short.log
python3 "$make_log" --size 64000K --seed 7 scan-long.log
# The archiver of the benchmark's /MOVE costs nothing, so that /MOVE's own work is measured.
printf 'true $ #\r\nARCyy.ZIP\r\nLIByymmdd.LOG\r\n' > work/move.cmd
export COMSPEC=/bin/sh

cd work
restore() { rm -f OUT CALLER.1 CALLER.2 LIB*.LOG AWKLIB.LOG console.txt; cp "../$1" CALLER; }

echo "== checking that the peers write the same bytes as ZAVO ($small log)"
same() { cmp "$1" "$2" || { echo "peer differs: $1 $2" >&2; exit 1; }; }
restore small.log; "$zavo" CALLER /FIX >/dev/null; mv CALLER z.fix
restore small.log; "$peers/fix.sh" CALLER; same z.fix CALLER
restore small.log; "$zavo" CALLER /PURGE 30 >/dev/null; mv CALLER z.purge
restore small.log; "$peers/purge.sh" CALLER 30; same z.purge CALLER
restore small.log; "$zavo" CALLER /MOVE 30 move.cmd >/dev/null; mv CALLER z.move; mv LIB*.LOG z.lib
restore small.log; "$peers/purge.sh" CALLER 30 AWKLIB.LOG; same z.move CALLER; same z.lib AWKLIB.LOG
restore small.log; "$zavo" CALLER /SPLIT >/dev/null; mv CALLER.1 z.1; mv CALLER.2 z.2
"$peers/split.sh" CALLER; same z.1 CALLER.1; same z.2 CALLER.2
rm -f z.*

echo "== peak resident memory (/usr/bin/time -v)"
: > ../rss.txt
for log in small.log big.log; do
  for op in "/FIX" "/PURGE 30" "/MOVE 30 move.cmd" "/SPLIT"; do
    restore "$log"
    # shellcheck disable=SC2086  # the operation's words are meant to split
    /usr/bin/time -v -o ../time.txt "$zavo" CALLER $op > /dev/null
    kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' ../time.txt)
    echo "$log ${op%% *} $kib" | tee -a ../rss.txt
  done
done

echo "== the backward scan of /PURGE (strace): calls between the seek to the end and the rewind"
: > ../scan.txt
for log in scan-short.log scan-long.log; do
  restore "$log"
  size=$(stat -c %s CALLER)
  strace -e trace=lseek,read -o ../strace.txt "$zavo" CALLER /PURGE 30 > /dev/null
  awk -v size="$size" -v name="$log" '
    /^lseek\(/ && $2 == size "," && /SEEK_SET/ { scanning = 1; next }
    scanning && /^lseek\(/ && $2 == "0," && /SEEK_SET/ { scanning = 0; done = 1 }
    scanning && /^lseek\(/ && /SEEK_SET|SEEK_END/ { seeks++ }
    scanning && /^read\(/ { reads++; bytes += $NF }
    END { printf "%s %d %d %d %d\n", name, size, seeks, reads, bytes; if (!done) exit 1 }
  ' ../strace.txt | tee -a ../scan.txt
done

echo "== timed rounds on the $big log (warm cache, $runs rounds)"
cat ../big.log > /dev/null
names=("cp+sync" "ZAVO /FIX" "awk fix" "ZAVO /PURGE 30" "awk purge" "ZAVO /MOVE 30" "awk move"
       "cp" "ZAVO /SPLIT" "awk split" "ZAVO /SPLIT, terminal" "ZAVO /SPLIT, file" "rm")
commands=("cp CALLER OUT && sync OUT"
          "$zavo CALLER /FIX > console.txt"
          "$peers/fix.sh CALLER"
          "$zavo CALLER /PURGE 30 > console.txt"
          "$peers/purge.sh CALLER 30"
          "$zavo CALLER /MOVE 30 move.cmd > console.txt"
          "$peers/purge.sh CALLER 30 AWKLIB.LOG"
          "cp CALLER OUT"
          "$zavo CALLER /SPLIT > console.txt"
          "$peers/split.sh CALLER"
          "script -qc '$zavo CALLER /SPLIT' /dev/null > /dev/null"
          "script -qc '$zavo CALLER /SPLIT > console.txt' /dev/null > /dev/null"
          "rm CALLER")
prepare="rm -f OUT CALLER.1 CALLER.2 LIB*.LOG AWKLIB.LOG console.txt; cp ../big.log CALLER && sync"
count=${#names[@]}
for ((round = 0; round < runs; round++)); do
  arguments=()
  for ((i = 0; i < count; i++)); do
    k=$(((i + round) % count))
    arguments+=(-n "${names[k]}" "${commands[k]}")
  done
  echo "-- round $((round + 1)) of $runs"
  hyperfine --runs 1 --style basic --prepare "$prepare" \
    --export-json "../results-$round.json" "${arguments[@]}" 2>&1 | grep -E '^(Benchmark|  Time)'
done
rm -f CALLER OUT CALLER.1 CALLER.2 LIB*.LOG AWKLIB.LOG console.txt

cd ..
{
  echo "Machine: $(nproc) cores; $(lscpu | awk -F': +' '/Model name/ { print $2 }');" \
       "$(free -g | awk '/^Mem:/ { print $2 }') GiB memory; disk $(df -h . | awk 'NR == 2 { print $1 ", " $2 }')"
  echo
  python3 "$repo/bench/report.py" --big "$big" --small "$small" results-*.json
} | tee table.md
echo "(table also in $bench_dir/table.md)"
