#!/usr/bin/env bash
# Runs ZAVO's streaming operations side by side with their limit programs (bench/limit.cpp: the
# same file work and durability with no line processing), with the machine's copy limit (cp,
# cp + sync, cat) and with awk peers doing the same jobs, on generated caller logs, and prints
# the table of figures with their targets.
#
# Usage: bench/run.sh
# Environment: BENCH_DIR  scratch directory (default /tmp/zavo-bench; never inside the repo)
#              ZAVO       the program (default build/zavo, built as Release when missing)
#              RUNS       timed rounds (default 5); BIG, SMALL: log sizes (default 1G, 64M)
#
# The logs: /PURGE, /MOVE and /SPLIT run on a log of 43 days, of which /PURGE 30 keeps about
# 70 %; /FIX runs on the same log with one pair of off-width records (61 and 63 characters) in
# every 10 000, so that it must rewrite a few lines but not repair the log, and "ZAVO /FIX, log
# needs nothing" on the on-grid log, beside "cat" and "dd" (plain reads of the log: GNU cat
# into /dev/null may hand the file to the kernel without copying it, dd reads it in 256 KiB
# blocks as ZAVO does).
#
# "rm" is a reference, not a peer: it frees a log of the same size, as replacing the log does
# at the end of /FIX, /PURGE and /MOVE (cp + sync never does; the limit programs do).
#
# Every round runs each command once, in an order rotated from round to round, so that a slow
# spell of the disk falls on all of them alike; the table shows medians, and for ZAVO against
# its limit the median of the per-round ratios. Before every timed run the logs are restored
# from their copies, the outputs of earlier runs are removed and everything is flushed (the same
# preparation for every command), so each run starts from a clean, warm state.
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

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v script >/dev/null || need+=(bsdutils)
command -v strace >/dev/null || need+=(strace)
"$repo/scripts/install-packages.sh" "${need[@]}"

if [ ! -x "$zavo" ]; then
  (cd "$repo" && cmake --preset default && cmake --build build)
fi
zavo=$(realpath "$zavo")
mkdir -p "$bench_dir"
limit=$bench_dir/limit
c++ -O2 -std=c++20 -o "$limit" "$repo/bench/limit.cpp"

mkdir -p "$bench_dir/work"
cd "$bench_dir"
rm -f results-*.json
echo "== generating logs in $bench_dir"
python3 "$make_log" --size "$big" --days 43 --seed 7 big.log
python3 "$make_log" --size "$small" --days 43 --seed 7 small.log
python3 "$repo/bench/off_width_pairs.py" big.log fix.log
python3 "$repo/bench/off_width_pairs.py" small.log small-fix.log
python3 "$make_log" --size 64K --seed 7 scan-short.log
python3 "$make_log" --size 64000K --seed 7 scan-long.log
# The archiver of the benchmark's /MOVE costs nothing, so that /MOVE's own work is measured.
printf 'true $ #\r\nARCyy.ZIP\r\nLIByymmdd.LOG\r\n' > work/move.cmd
export COMSPEC=/bin/sh

cd work
restore() {
  rm -f OUT CALLER.1 CALLER.2 LIB*.LOG AWKLIB.LOG console.txt ZAVOLOG.TMP MOVELOG.TMP
  cp "../$1" CALLER
}

echo "== checking that the peers write the same bytes as ZAVO ($small log)"
same() { cmp "$1" "$2" || { echo "peer differs: $1 $2" >&2; exit 1; }; }
restore small-fix.log; "$zavo" CALLER /FIX >/dev/null; mv CALLER z.fix
same z.fix ../small.log
restore small-fix.log; "$peers/fix.sh" CALLER; same z.fix CALLER
restore small-fix.log; "$limit" fix CALLER ZAVOLOG.TMP; same ../small-fix.log CALLER
restore small.log; "$zavo" CALLER /PURGE 30 >/dev/null; mv CALLER z.purge
restore small.log; "$peers/purge.sh" CALLER 30; same z.purge CALLER
restore small.log; "$zavo" CALLER /MOVE 30 move.cmd >/dev/null; mv CALLER z.move; mv LIB*.LOG z.lib
restore small.log; "$peers/purge.sh" CALLER 30 AWKLIB.LOG; same z.move CALLER; same z.lib AWKLIB.LOG
restore small.log; "$zavo" CALLER /SPLIT >/dev/null; mv CALLER.1 z.1; mv CALLER.2 z.2
"$peers/split.sh" CALLER; same z.1 CALLER.1; same z.2 CALLER.2
rm -f z.*

echo "== where the limit programs cut the $big log (from ZAVO's own results)"
restore big.log; "$zavo" CALLER /PURGE 30 >/dev/null
purge_from=$(( $(stat -c %s ../big.log) - $(stat -c %s CALLER) ))
restore big.log; "$zavo" CALLER /SPLIT >/dev/null
split_cut=$(stat -c %s CALLER.1)
echo "purge and move keep from byte $purge_from, split cuts at byte $split_cut"
restore big.log; "$limit" purge CALLER ZAVOLOG.TMP "$purge_from"; z_kept=$(stat -c %s CALLER)
restore big.log; "$zavo" CALLER /PURGE 30 >/dev/null; [ "$(stat -c %s CALLER)" = "$z_kept" ]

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

# Only the first stretch counts: after the pass the log's end is looked at again (for lines
# written meanwhile), which is no part of the scan.
echo "== the backward scan of /PURGE (strace): calls between the seek to the end and the rewind"
: > ../scan.txt
for log in scan-short.log scan-long.log; do
  restore "$log"
  size=$(stat -c %s CALLER)
  strace -e trace=lseek,read -o ../strace.txt "$zavo" CALLER /PURGE 30 > /dev/null
  awk -v size="$size" -v name="$log" '
    !done && /^lseek\(/ && $2 == size "," && /SEEK_SET/ { scanning = 1; next }
    scanning && /^lseek\(/ && $2 == "0," && /SEEK_SET/ { scanning = 0; done = 1 }
    scanning && /^lseek\(/ && /SEEK_SET|SEEK_END/ { seeks++ }
    scanning && /^read\(/ { reads++; bytes += $NF }
    END { printf "%s %d %d %d %d\n", name, size, seeks, reads, bytes; if (!done) exit 1 }
  ' ../strace.txt | tee -a ../scan.txt
done

echo "== timed rounds on the $big logs (warm cache, $runs rounds)"
cat ../big.log ../fix.log > /dev/null
names=("limit /FIX" "ZAVO /FIX" "awk fix"
       "limit /PURGE 30" "ZAVO /PURGE 30" "awk purge"
       "limit /MOVE 30" "ZAVO /MOVE 30" "awk move"
       "limit /SPLIT" "ZAVO /SPLIT" "awk split"
       "cat" "dd" "ZAVO /FIX, log needs nothing" "cp+sync" "cp"
       "ZAVO /SPLIT, terminal" "ZAVO /SPLIT, file" "rm")
commands=("$limit fix FIXLOG ZAVOLOG.TMP"
          "$zavo FIXLOG /FIX > console.txt"
          "$peers/fix.sh FIXLOG"
          "$limit purge CALLER ZAVOLOG.TMP $purge_from"
          "$zavo CALLER /PURGE 30 > console.txt"
          "$peers/purge.sh CALLER 30"
          "$limit move CALLER ZAVOLOG.TMP MOVELOG.TMP LIMITLIB.LOG $purge_from"
          "$zavo CALLER /MOVE 30 move.cmd > console.txt"
          "$peers/purge.sh CALLER 30 AWKLIB.LOG"
          "$limit split CALLER CALLER.1 CALLER.2 $split_cut"
          "$zavo CALLER /SPLIT > console.txt"
          "$peers/split.sh CALLER"
          "cat CALLER > /dev/null"
          "dd if=CALLER of=/dev/null bs=256K status=none"
          "$zavo CALLER /FIX > console.txt"
          "cp CALLER OUT && sync OUT"
          "cp CALLER OUT"
          "script -qc '$zavo CALLER /SPLIT' /dev/null > /dev/null"
          "script -qc '$zavo CALLER /SPLIT > console.txt' /dev/null > /dev/null"
          "rm CALLER")
prepare="rm -f OUT CALLER.1 CALLER.2 LIB*.LOG AWKLIB.LOG console.txt ZAVOLOG.TMP MOVELOG.TMP;
         cp ../fix.log FIXLOG && cp ../big.log CALLER && sync"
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
rm -f CALLER FIXLOG OUT CALLER.1 CALLER.2 LIB*.LOG AWKLIB.LOG console.txt ZAVOLOG.TMP MOVELOG.TMP

cd ..
{
  echo "Machine: $(nproc) cores; $(lscpu | awk -F': +' '/Model name/ { print $2 }');" \
       "$(free -g | awk '/^Mem:/ { print $2 }') GiB memory; disk $(df -h . | awk 'NR == 2 { print $1 ", " $2 }')"
  echo
  python3 "$repo/bench/report.py" --big "$big" --small "$small" \
    --big-bytes "$(stat -c %s big.log)" results-*.json
} | tee table.md
echo "(table also in $bench_dir/table.md)"
