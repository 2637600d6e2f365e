# Shared by the measurement scripts of this directory (sourced, POSIX sh): the scratch directory,
# the operations, the runs and their classes, the count of the records and the targets.
#
# A record is one 64-byte line of the caller log: "mm-dd-yy (10:00) (1) REC nnnnnn KIND", blank
# padded and ended with a "." in its last column (so that no writer trims its blanks), then CR LF.
# Its date follows from its number (PER_DAY records a day from 01-01-90, in 28-day months), so
# /PURGE and /MOVE always find old calls to cut. For /FIX the records are two characters short,
# so that every run has lines to fill.

MEASURE=$(cd "$(dirname "$0")" && pwd)
ZAVO=$(realpath "${1:-build/zavo}")
PER_DAY=${PER_DAY:-4}
DAYS=30
failed=0

# A scratch directory, removed at the end once whatever the scenario started in it has stopped
# (kept, to look into, when KEEP is set).
WORK=$(mktemp -d)
cleanup() {
  [ -z "${KEEP:-}" ] || return 0
  touch "$WORK"/*/stop 2>/dev/null || :
  wait
  rm -rf "$WORK"
}
trap cleanup EXIT

# op_args OP N: the operation's arguments for run N of operation OP (fix, append, split, purge,
# move), in $args.
op_args() {
  case $1 in
    fix) args="/FIX" ;;
    append) args="/APPEND /NOINFO ENTRY $2" ;;
    split) args="/SPLIT" ;;
    purge) args="/PURGE $DAYS" ;;
    move) args="/MOVE $DAYS move.cmd" ;;
    *) echo "unknown operation $1" >&2; exit 2 ;;
  esac
}

# record_width OP: the width of the records the writers write for operation OP, in $WIDTH, and
# the two printf formats of a record's text: $HEAD (date, time, node, tag and number) and $TAIL
# (the writer's kind, the padding and the closing ".").
HEAD='%02d-%02d-%02d (10:00) (1) REC %06d '
record_width() {
  WIDTH=62
  [ "$1" = fix ] && WIDTH=60
  TAIL="%-$((WIDTH - 33))s."
}

# new_log DIR: DIR holds a caller log of 40 old calls (on the 64-byte grid) and a move command
# file that packs each library log with tar.
new_log() {
  mkdir -p "$1"
  i=0
  while [ $i -lt 40 ]; do
    printf '01-%02d-89 (10:00) (1) INIT %02d %-32s.\r\n' $((i / 2 + 1)) $i ""
    i=$((i + 1))
  done > "$1/CALLER"
  printf 'tar -rf $ #\r\nARCmmyy.TAR\r\nLIBmmddyy.LOG\r\n' > "$1/move.cmd"
}

# record_date N: the month, day and year of record N in $mm, $dd and $yy.
record_date() {
  d=$(($1 / PER_DAY))
  mm=$((1 + d / 28 % 12)) dd=$((1 + d % 28)) yy=$((90 + d / 336))
}

# write_record N KIND [FD]: record N of writer KIND, one write, to descriptor FD (default 1).
write_record() {
  record_date "$1"
  # shellcheck disable=SC2059  # the formats are the record's
  printf "$HEAD$TAIL\r\n" $mm $dd $yy "$1" "$2" >&"${3:-1}"
}

# run_zavo OP N: run N of OP on CALLER in the current directory, its output in "out"; then
# tally.
run_zavo() {
  op_args "$1" "$2"
  code=0
  # shellcheck disable=SC2086  # the operation's words are separate arguments
  COMSPEC=/bin/sh ZAVO_PROGRESS=tty "$ZAVO" CALLER $args > out 2>&1 || code=$?
  tally out
}

# tally [FILE]: counts the end of the run whose exit code is $code and whose output is in FILE
# (default "out"): in ok, changed (the "changed while" refusal), held (a writer holds the log,
# which is left as it is) or other, whose last line goes to the file "others".
tally() {
  output=${1:-out}
  if [ "$code" -eq 0 ]; then
    ok=$((ok + 1))
  elif grep -q 'changed while it was being processed' "$output"; then
    changed=$((changed + 1))
  elif grep -q -e 'could not delete old caller log' -e 'Runtime error 5 at delete' "$output"; then
    held=$((held + 1))
  else
    other=$((other + 1))
    tail -n 1 "$output" >> "$WORK/others"
  fi
}

reset_tally() {
  ok=0 changed=0 held=0 other=0
  : > "$WORK/others"
}

# count KIND WRITTEN PURGE_DAYS FILES...: counts the records of KIND numbered below WRITTEN in
# FILES (read in order) and sets in_logs, lost, duplicated, torn, torn_padded, torn_joined,
# loose, purged and out_of_order, and old_lost and old_duplicated for the log's old calls. With
# PURGE_DAYS > 0 a missing record counts as purged where /PURGE may have cut it (see count.awk;
# the file "seen" in the current directory, when there, lists the records found after each run).
count() {
  kind=$1 written=$2 purge_days=$3
  shift 3
  # shellcheck disable=SC2046  # the figures are separate words
  set -- $(awk -v kind="$kind" -v written="$written" -v per_day="$PER_DAY" -v width="$WIDTH" \
    -v purge_days="$purge_days" -v seen="$( [ ! -e seen ] || echo seen)" \
    -f "$MEASURE/count.awk" "$@")
  in_logs=$1 lost=$2 duplicated=$3 torn=$4 torn_padded=$5 torn_joined=$6 loose=$7 purged=$8
  old_lost=$9 old_duplicated=${10} out_of_order=${11}
}

# report NAME RUNS KIND: the figures of a scenario, then whether it met the targets: nothing lost
# or duplicated, nothing torn, no "changed while" refusal. $extra adds to the first line,
# $extra_missed to the targets missed.
report() {
  name=$1 runs=$2 kind=$3
  missed=${extra_missed:-}
  [ "$lost" -eq 0 ] || missed="$missed lost"
  [ "$duplicated" -eq 0 ] || missed="$missed duplicated"
  [ "$torn" -eq 0 ] || missed="$missed torn"
  [ "$changed" -eq 0 ] || missed="$missed refused-changed"
  [ $((old_lost + old_duplicated)) -eq 0 ] || missed="$missed old-calls"
  printf '%s: %s runs: %s exit 0, refused %s (changed while %s, writer holds the log %s), other %s%s\n' \
    "$name" "$runs" "$ok" $((changed + held)) "$changed" "$held" "$other" "${extra:-}"
  printf '  records written %s, in the log and library logs %s, lost %s, duplicated %s, torn %s' \
    "$written" "$in_logs" "$lost" "$duplicated" "$torn"
  [ "$purged" -eq 0 ] || printf ', purged %s' "$purged"
  [ "${out_of_order:-0}" -eq 0 ] || printf ', out of order (after a later record) %s' "$out_of_order"
  if [ $((old_lost + old_duplicated)) -ne 0 ]; then
    printf '; old calls of the log lost %s, duplicated %s' "$old_lost" "$old_duplicated"
  fi
  if [ "$torn" -ne 0 ] || [ "$loose" -ne 0 ]; then
    printf ' (first part ended alone %s, joined to other text %s; loose later parts %s)' \
      "$torn_padded" "$torn_joined" "$loose"
  fi
  printf '\n'
  if [ -s "$WORK/others" ]; then sort "$WORK/others" | uniq -c | sed 's/^/  other end: /'; fi
  gate_targets "$missed"
}

# gate_targets " NAME...": the targets missed, each either still open (named in $OPEN_TARGETS:
# printed, the run goes on) or missed (printed, the scenario fails).
gate_targets() {
  gated="" open=""
  for target in $1; do
    case " ${OPEN_TARGETS:-} " in
      *" $target "*) open="$open $target" ;;
      *) gated="$gated $target" ;;
    esac
  done
  [ -z "$open" ] || echo "  TARGET STILL OPEN:$open"
  if [ -n "$gated" ]; then
    echo "  TARGET MISSED:$gated"
    failed=1
  fi
}
