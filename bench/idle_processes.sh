#!/usr/bin/env bash
# ZAVO's fixed cost does not grow with the machine: the deterministic benchmark's counts on a log
# nobody holds, once as the machine is and once with PROCESSES more idle processes on it, each
# holding FILES files of its own open. It prints both tables and, per operation, ZAVO's other
# calls without and with the processes, and fails when any count grows. The processes are
# stopped (by their ids) and the scratch directory removed however the script ends.
#
# Usage: bench/idle_processes.sh [path/to/zavo]
# Environment: PROCESSES  idle processes to start (default 2000)
#              FILES      files each of them holds open (default 3)
#              SIZE       the log's size (default 8M)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
zavo=$(realpath "${1:-$repo/build/zavo}")
processes=${PROCESSES:-2000}
files=${FILES:-3}
export SIZE=${SIZE:-8M}

work=$(mktemp -d /tmp/zavo-idle.XXXXXX)
idle=()
stop() {
  if [ ${#idle[@]} -gt 0 ]; then
    kill "${idle[@]}" 2> /dev/null || true
    wait "${idle[@]}" 2> /dev/null || true
  fi
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap stop EXIT

echo "== the machine as it is: $(find /proc -maxdepth 1 -name '[0-9]*' | wc -l) processes"
# Directories of names of one length, so that the runs' own texts take the same memory.
# The two runs' directories have names of one length, so that their texts take the same memory
# (the allocator's calls follow it).
DET_DIR=$work/alone OPEN_TARGETS="data-calls bytes other-calls" \
  "$repo/bench/deterministic.sh" "$zavo" | grep -v '^deterministic:'

mkdir -p "$work/held"
# Each idle process: a sleep whose descriptors 3 and up hold files of its own open.
for ((i = 0; i < processes; i++)); do
  redirections=""
  for ((f = 0; f < files; f++)); do
    : > "$work/held/$i.$f"
    redirections+=" $((f + 3))<'$work/held/$i.$f'"
  done
  eval "sleep 3600 $redirections &"
  idle+=($!)
done
echo
echo "== with $processes idle processes holding $files files each:" \
  "$(find /proc -maxdepth 1 -name '[0-9]*' | wc -l) processes"
DET_DIR=$work/crowd OPEN_TARGETS="data-calls bytes other-calls" \
  "$repo/bench/deterministic.sh" "$zavo" | grep -v '^deterministic:'

echo
REPO=$repo python3 - "$work" "$processes" << 'EOF'
import os
import sys

sys.path.insert(0, os.path.join(os.environ["REPO"], "bench"))
import calls_report

work, processes = sys.argv[1], sys.argv[2]
grew = False
print(f"| Operation | Other calls, the machine as it is | With {processes} idle processes |")
print("|---|---|---|")
for name, label in calls_report.OPERATIONS:
    counts = []
    for run in ("alone", "crowd"):
        trace = os.path.join(work, run, "out", f"{name}.zavo.strace")
        counts.append(calls_report.count_calls(trace, os.path.join(work, run, "run") + "/")[3])
    print(f"| {label} | {counts[0]} | {counts[1]} |")
    grew = grew or counts[1] > counts[0]
if grew:
    sys.exit("idle_processes: ZAVO's other calls grew with the processes on the machine")
print("idle_processes: ZAVO's other calls do not grow with the processes on the machine")
EOF
