# shellcheck shell=bash
# What the nightly tests share: a board of three nodes, its calls written into $dir/logs/CALLERn
# as a BBS writes them (by day, or by a writer while the job runs: as_bbs holds the command that
# runs it as the BBS user), and their ids read back. Sourced.
nodes=(1 2 3)

# Ends the test with the message $*, named after the test script.
fail() {
  echo "$(basename "$0" .sh): $*" >&2
  exit 1
}

# The dates of the board's days: day 0 is 1 September 1994.
days=()
for day in $(seq 0 70); do days+=("$(date -u -d "1994-09-01 +$day days" +%m-%d-%y)"); done

# One call of node $1 with the id $2 on the date $3: separator, logon, detail and logoff line,
# each 62 characters and CR LF.
call() {
  printf '%-62s\r\n' '**************************************************************' \
    "$3 (21:14) ($1) CALLER $2 (28800E) (G) DULUTH, MN" "      Caller Number: $2" \
    "$3 (21:50) ($1) CALLER $2 Off Normally"
}

# Appends 10 calls a day of days $2 to $3 to every log in $1, each id listed in $1/written.
append_days() {
  local dir=$1 day node seq
  for node in "${nodes[@]}"; do
    for day in $(seq "$2" "$3"); do
      for seq in $(seq 1 10); do
        call "$node" "$node-d$day-$seq" "${days[$day]}" >>"$dir/logs/CALLER$node"
        echo "$node-d$day-$seq" >>"$dir/written"
      done
    done
  done
}

# The ids of the calls in the log text on standard input, sorted.
call_ids() { sed -n 's/^      Caller Number: \([^ ]*\) *\r$/\1/p' | sort; }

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
