#!/usr/bin/env bash
# The README's set-up of the nightly job, as written: each Linux block between its markers
# (<!-- set-up: NAME --> ... <!-- end -->) runs in a scratch root, its paths under /etc, /var,
# /usr/local/sbin moved into that root and /usr/share/doc/zavo taken from the source tree (outside
# single quotes; the sed programs in the blocks edit the files' own text), sudo left out (the test
# runs as root) and the BBS user "bbs" a numeric id that no account uses. Then cron or systemd
# is played: the cron line of /etc/cron.d/zavo-nightly runs as its user with the cron file's
# environment, or the service's ExecStart with its User= and Environment=, the root prefix put
# into the paths of what the blocks installed. For each way (root's cron, root's systemd, the
# BBS user's cron) two nights run while a BBS writer appends calls; every call written must end
# exactly once in a log or an archive, what cron mails must be empty on a good night (but for a
# node whose log the BBS held open for writing at the replacement: left as it was), and the log
# file must be where the README says. For root's cron, the first night finds a file in the
# way of the month's archive directory: every node fails, cron mails each node's line; the
# README's finish-by-hand recipe (as the BBS user) then archives the library logs, and the
# second night succeeds.
# Usage: tests/nightly/readme-setup-test.sh ZAVO
set -euo pipefail
zavo=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/nightly/board.sh
source "$source_dir/tests/nightly/board.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "readme-setup-test: skipped: the set-up needs root (and setpriv) to give files to the BBS user"
  exit 0
fi
bbs=4711
while getent passwd "$bbs" >/dev/null || getent group "$bbs" >/dev/null; do bbs=$((bbs + 1)); done
as_bbs=(setpriv --reuid="$bbs" --regid="$bbs" --clear-groups)

# A root run acts only for a user of the user database: the test goes on in a mount namespace of
# its own, where copies of /etc/passwd and /etc/group with the BBS user added lie over the
# originals (the system's files are never changed).
if [ -z "${READMESETUP_IN_NAMESPACE:-}" ]; then
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "readme-setup-test: skipped: no mount namespace of its own for a user database with the BBS user"
    exit 0
  fi
  READMESETUP_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
accounts=$(mktemp -d)
cp /etc/passwd /etc/group "$accounts/"
echo "bbs:x:$bbs:$bbs:BBS:/nonexistent:/bin/sh" >> "$accounts/passwd"
echo "bbs:x:$bbs:" >> "$accounts/group"
mount --bind "$accounts/passwd" /etc/passwd
mount --bind "$accounts/group" /etc/group

scratch=$(mktemp -d)
writer_pid=
cleanup() {
  [ -z "$writer_pid" ] || kill "$writer_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
# The BBS user runs zavo too, and may not reach the build tree (a clone in a 0700 directory): a
# copy of it lies where every user may run it.
install -m 755 "$zavo" "$scratch/zavo"
zavo=$scratch/zavo

# The text of the README's block $1, without its indent.
block() {
  local text
  text=$(sed -n "/^<!-- set-up: $1 -->\$/,/^<!-- end -->\$/{/^<!--/d;s/^    //;p;}" \
    "$source_dir/README.md")
  [ -n "$text" ] || fail "the README has no block \"$1\""
  printf '%s\n' "$text"
}

# Standard input with the root prefix $1 put into its absolute paths; with $2 "quoted", text in
# single quotes stays as it is.
rooted() {
  python3 -c '
import re, sys
root, doc, quoted = sys.argv[1], sys.argv[2], sys.argv[3] == "quoted"
path = re.compile(r"(?<![\w.])/(usr/share/doc/zavo/|usr/local/sbin/|etc/|var/)")
def move(text):
    return path.sub(lambda m: doc + "/" if m.group(1) == "usr/share/doc/zavo/" else root + m.group(0), text)
text = sys.stdin.read()
parts = text.split("\x27") if quoted else [text]
sys.stdout.write("\x27".join(move(p) if i % 2 == 0 else p for i, p in enumerate(parts)))
' "$1" "$source_dir" "${2:-}"
}

# Runs the block text of the file $2 in the root $1, as the README gives it: the root put into
# its paths, the BBS user's id for "bbs", systemctl calls written down.
run_text() {
  local root=$1 script
  script=$(rooted "$root" quoted <"$2" |
    sed -e "s/-o bbs -g bbs/-o $bbs -g $bbs/g" -e "s/^\\( *\\)sudo -u bbs /\\1${as_bbs[*]} /" \
      -e 's/sudo //g')
  (cd "$root" && systemctl() { echo "systemctl $*" >>"$root/systemctl.calls"; } &&
    eval "$script") || fail "block $(basename "$2") failed:"$'\n'"$script"
}

# Runs the README's block $2 in the root $1.
run_block() {
  block "$2" >"$1/$2.block"
  run_text "$1" "$1/$2.block"
}

# A board as it stands before the set-up: the BBS user's /var/bbs with the logs of three nodes
# (its calls of days 0 to 44), /var/log root's, zavo on the system's PATH.
new_root() {
  local root=$1
  mkdir -p "$root/var/bbs" "$root/var/log" "$root/etc/cron.d" "$root/etc/systemd/system" \
    "$root/usr/local/sbin" "$root/usr/local/bin" "$root/board"
  chmod -R 755 "$root"
  ln -s "$zavo" "$root/usr/local/bin/zavo"
  ln -s "$root/var/bbs" "$root/board/logs"
  : >"$root/board/written"
  : >"$root/board/written.bbs"
  append_days "$root/board" 0 44
  chown "$bbs:$bbs" "$root/var/bbs" "$root"/var/bbs/CALLER* "$root/board/written.bbs"
  chmod 0660 "$root"/var/bbs/CALLER*
}

# The user of a cron or service line: root, or the BBS user's id.
as_user() {
  case $1 in
    root) "${@:2}" ;;
    bbs) "${as_bbs[@]}" "${@:2}" ;;
    *) fail "a job for an unknown user $1" ;;
  esac
}

# Plays cron on the root $1: the line of /etc/cron.d/zavo-nightly as its user, with the cron
# file's SHELL and PATH (the root's bin directories first). What cron would mail goes to $2.
play_cron() {
  local root=$1 file=$1/etc/cron.d/zavo-nightly line user command path shell
  line=$(grep -E '^[0-9*]+ [0-9*]+ ' "$file" | rooted "$root")
  user=$(cut -d' ' -f6 <<<"$line")
  command=$(cut -d' ' -f7- <<<"$line")
  path=$(sed -n 's/^PATH=//p' "$file")
  shell=$(sed -n 's/^SHELL=//p' "$file")
  (cd / && as_user "$user" env -i HOME=/ LOGNAME="$user" SHELL="$shell" \
    PATH="$root/usr/local/sbin:$root/usr/local/bin:$path" "$shell" -c "$command") >"$2" 2>&1 || true
}

# Plays systemd on the root $1: the service's ExecStart as its User=, with its Environment=;
# the journal goes to $2.
play_systemd() {
  local root=$1 unit=$1/etc/systemd/system/zavo-nightly.service command user environment
  [ -f "$root/etc/systemd/system/zavo-nightly.timer" ] || fail "systemd: no timer installed"
  grep -qx 'systemctl enable --now zavo-nightly.timer' "$root/systemctl.calls" ||
    fail "systemd: the timer was not enabled"
  command=$(sed -n 's/^ExecStart=//p' "$unit" | rooted "$root")
  user=$(sed -n 's/^User=//p' "$unit")
  environment=$(sed -n 's/^Environment=//p' "$unit" | rooted "$root")
  (cd / && eval "as_user ${user:-root} env -i PATH=$root/usr/local/sbin:$root/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin $environment $command") \
    >"$2" 2>&1 || true
}

# The installed job with its defaults moved into the root $1.
root_the_job() {
  local job=$1/usr/local/sbin/zavo-nightly
  rooted "$1" <"$job" >"$job.rooted"
  cat "$job.rooted" >"$job"
  rm "$job.rooted"
}

# The calls of the root $1 against those written: fails on a call lost or doubled, else prints
# the tally for the way $2.
count_calls() {
  local root=$1 written kept archived found lost duplicated
  written=$(sort "$root/board/written" "$root/board/written.bbs")
  kept=$(cat "$root"/var/bbs/CALLER* | call_ids)
  archived=$(find "$root/var/bbs/archive" -name '*.xz' -exec xz -dc {} + | call_ids)
  found=$(printf '%s\n%s\n' "$kept" "$archived" | sed '/^$/d' | sort)
  lost=$(comm -23 <(echo "$written") <(uniq <<<"$found") | wc -l)
  duplicated=$(($(wc -l <<<"$found") - $(uniq <<<"$found" | wc -l)))
  [ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] ||
    fail "$2: $lost calls lost, $duplicated found twice"
  echo "readme-setup-test: $2, 3 nodes, 2 nights with the BBS writing: calls written" \
    "$(wc -l <<<"$written") ($(wc -l <"$root/board/written.bbs") during the runs), archived" \
    "$(wc -l <<<"$archived"), kept $(wc -l <<<"$kept"), lost $lost, duplicated $duplicated"
}

# One night of the way $2 on the root $1 with the BBS writing: $3 is the night's number; what
# was mailed or journaled goes to $1/nightN.out.
night() {
  local root=$1 way=$2 number=$3
  [ "$number" -eq 1 ] || append_days "$root/board" 45 54
  start_writer "$root/board" "${days[$((number * 10 + 34))]}" "$number"
  case $way in
    root-systemd) play_systemd "$root" "$root/night$number.out" ;;
    *) play_cron "$root" "$root/night$number.out" ;;
  esac
  stop_writer "$root/board"
}

# How many nodes in the output $1 failed only because the BBS held their log open for writing at
# the replacement: such a run leaves the log as it was and loses nothing, and which run meets the
# writer so is its timing (as in the nightly test).
held_by_bbs() {
  local held failed
  held=$(grep -c 'holds it open for writing' "$1" || true)
  failed=$(grep -c '^zavo-nightly: node [0-9]* failed: ' "$1" || true)
  if [ "$failed" -gt 0 ] &&
    [ "$(grep -c '^zavo-nightly: node [0-9]* failed: Runtime error 5 at delete ' "$1" || true)" -ne "$failed" ]; then
    echo 0
  else
    echo "$held"
  fi
}

# Whether the night's output $1 (what cron would mail) names only nodes that the BBS held off.
only_held_off() {
  local failed
  failed=$(grep -c '^zavo-nightly: node [0-9]* failed: Runtime error 5 at delete ' "$1" || true)
  [ "$failed" -gt 0 ] &&
    [ "$(grep -vc '^zavo-nightly: \(node [0-9]* failed: Runtime error 5 at delete \|failed on node\|the whole output is in \)' "$1" || true)" -eq 0 ]
}

# The set-up blocks $2... on a root of their own, the way $1, two good nights.
two_good_nights() {
  local way=$1 root=$scratch/$1 name log held=0 night_held
  new_root "$root"
  shift
  for name in "$@"; do run_block "$root" "$name"; done
  root_the_job "$root"
  for number in 1 2; do
    night "$root" "$way" "$number"
    if [ "$way" = root-systemd ]; then
      night_held=$(held_by_bbs "$root/night$number.out")
      held=$((held + night_held))
      [ "$night_held" -gt 0 ] || ! grep -q '^zavo-nightly: failed' "$root/night$number.out" ||
        fail "$way, night $number failed:"$'\n'"$(cat "$root/night$number.out")"
      [ "$(grep -c '^ZAVO Move Shell successful on: ' "$root/night$number.out")" -eq $((3 - night_held)) ] ||
        fail "$way, night $number: not every node moved:"$'\n'"$(cat "$root/night$number.out")"
    else
      [ ! -s "$root/night$number.out" ] || only_held_off "$root/night$number.out" ||
        fail "$way, night $number: cron would mail"$'\n'"$(cat "$root/night$number.out")"
    fi
  done
  case $way in
    root-cron) log=$root/var/log/zavo.log ;;
    bbs-cron) log=$root/var/log/zavo/zavo.log ;;
  esac
  if [ -n "${log:-}" ]; then
    held=$(grep -c 'holds it open for writing' "$log" || true)
    [ "$(grep -c '^ZAVO Move Shell successful on: ' "$log")" -eq $((6 - held)) ] ||
      fail "$way: the log file $log does not show six moves:"$'\n'"$(cat "$log" 2>&1)"
  fi
  count_calls "$root" "$way"
}

# Root's cron with a file in the way of the month's archive directory on night 1: cron mails
# each node's failure, the recipe run as the BBS user archives the library logs, night 2 moves.
finish_by_hand() {
  local root=$scratch/by-hand month command library
  new_root "$root"
  run_block "$root" common
  run_block "$root" root-cron
  root_the_job "$root"
  month=ARC$(date +%m%y)
  touch "$root/var/bbs/archive/$month"
  night "$root" root-cron 1
  for node in 1 2 3; do
    grep -q "^zavo-nightly: node $node failed: " "$root/night1.out" ||
      fail "by hand: cron would not mail node $node's failure:"$'\n'"$(cat "$root/night1.out")"
  done
  rm "$root/var/bbs/archive/$month"
  sed -n 's/^Shelling to execute: "\(.*\)"$/\1/p' "$root/var/log/zavo.log" >"$root/commands"
  [ "$(wc -l <"$root/commands")" -eq 3 ] || fail "by hand: the log file shows no three commands"
  while IFS= read -r command; do
    library=$(sed -n 's/^.* l=\([^;]*\);.*$/\1/p' <<<"$command")
    [ -f "$root/var/bbs/archive/$library" ] || fail "by hand: no library log $library left"
    block finish-by-hand | python3 -c 'import sys; sys.stdout.write(sys.stdin.read().replace("COMMAND", sys.argv[1]))' "$command" \
      >"$root/finish-by-hand.block"
    run_text "$root" "$root/finish-by-hand.block"
    [ ! -e "$root/var/bbs/archive/$library" ] || fail "by hand: the recipe left $library"
  done <"$root/commands"
  [ "$(stat -c %u "$root/var/bbs/archive/$month")" -eq "$bbs" ] ||
    fail "by hand: the recipe made $month $(stat -c %U:%G "$root/var/bbs/archive/$month")"
  night "$root" root-cron 2
  [ ! -s "$root/night2.out" ] || fail "by hand: night 2 failed:"$'\n'"$(cat "$root/night2.out")"
  count_calls "$root" "root's cron, a failed night finished by hand"
}

two_good_nights root-cron common root-cron
two_good_nights root-systemd common root-systemd
two_good_nights bbs-cron common bbs-cron
finish_by_hand
