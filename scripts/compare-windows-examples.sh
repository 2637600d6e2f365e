#!/usr/bin/env bash
# Runs the README's examples on copies of examples/ with the Linux zavo and with zavo.exe under
# wine, and compares what each printed (the Windows console's CR LF read as LF; a bare LF there
# is a failure), its exit code and every file it left, byte for byte. /MOVE runs the same
# archiver command on both (cp and rm on Linux, copy and del on Windows, into a monthly
# folder ARCmmyy that the command makes).
# Usage: scripts/compare-windows-examples.sh LINUX_ZAVO WINDOWS_ZAVO_EXE
set -euo pipefail
cd "$(dirname "$0")/.."
linux_zavo=$(realpath "$1")
windows_zavo=$(realpath "$2")
: "${WINEDEBUG:=-all}"
export WINEDEBUG

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "compare-windows-examples: $*" >&2
  exit 1
}

# The examples, one a line: the zavo arguments (a stamped /APPEND is compared with its stamp
# blanked, since the two runs may fall in different minutes).
examples=(
  "CALLER.OFFGRID /FIX"
  "CALLER /APPEND /MARKER Backup done"
  "CALLER /APPEND /NOINFO Disk check"
  "CALLER /SPLIT"
  "CALLER /PURGE 30"
  "CALLER /MOVE 30 MOVE.CMD"
)

# Sets up a run directory for one side: the samples and a move command file for that host.
prepare() {
  local dir=$1 host=$2
  mkdir -p "$dir"
  cp examples/CALLER examples/CALLER.OFFGRID "$dir"
  if [ "$host" = linux ]; then
    # As the Windows copy sample does: copy into the month's folder, made when missing, then
    # remove the library log.
    printf 'a=$ l=#; mkdir -p $a && cp $l $a/$l && rm $l\nARCmmyy\nN1mmddyy.LOG\n' >"$dir/MOVE.CMD"
  else
    cp examples/windows/move-copy.cmd "$dir/MOVE.CMD"
  fi
}

blank_stamps() { sed -E 's/[0-9]{2}-[0-9]{2}-[0-9]{2} \([0-9]{2}:[0-9]{2}\)  ZAVO:/MM-DD-YY (HH:MM)  ZAVO:/'; }

count=0
for example in "${examples[@]}"; do
  read -r -a arguments <<<"$example"
  [ "${arguments[1]}" = /APPEND ] && [ "${arguments[2]}" = /NOINFO ] &&
    arguments=("${arguments[@]:0:3}" "Disk check")
  linux=$scratch/linux-$count
  windows=$scratch/windows-$count
  prepare "$linux" linux
  prepare "$windows" windows
  set +e
  (cd "$linux" && COMSPEC=/bin/sh TZ=UTC "$linux_zavo" "${arguments[@]}" >"$scratch/linux.out" 2>&1)
  linux_code=$?
  (cd "$windows" && wine "$windows_zavo" "${arguments[@]}" >"$scratch/windows.raw" 2>&1)
  windows_code=$?
  set -e
  [ "$linux_code" -eq "$windows_code" ] ||
    fail "$example: exit code $linux_code on Linux, $windows_code on Windows"
  # Every line on the Windows console ends in CR LF, and no CR stands anywhere else.
  if [ -n "$(tail -c 1 "$scratch/windows.raw")" ] ||
    ! awk '!/\r$/ || /\r./ { bad = 1 } END { exit bad }' "$scratch/windows.raw"; then
    cat -A "$scratch/windows.raw" >&2
    fail "$example: a line end other than CR LF on the Windows console"
  fi
  sed 's/\r$//' "$scratch/windows.raw" >"$scratch/windows.out"
  # The move command differs by host; the rest of the output must not.
  for side in linux windows; do
    sed -E '/^(Shelling to execute|ZAVO Move Shell successful on): /s/"[^"]*"/"COMMAND"/' \
      "$scratch/$side.out" | blank_stamps >"$scratch/$side.cmp"
  done
  diff -u "$scratch/linux.cmp" "$scratch/windows.cmp" || fail "$example: the outputs differ"
  rm "$linux/MOVE.CMD" "$windows/MOVE.CMD"
  for file in $(cd "$linux" && find . -type f | sort) $(cd "$windows" && find . -type f | sort); do
    [ -f "$linux/$file" ] && [ -f "$windows/$file" ] || fail "$example: $file is on one side only"
    cmp -s <(blank_stamps <"$linux/$file") <(blank_stamps <"$windows/$file") ||
      fail "$example: $file differs"
  done
  echo "compare-windows-examples: zavo ${arguments[*]}: same output, exit code $linux_code, same files"
  count=$((count + 1))
done
echo "compare-windows-examples: ${count} passed, 0 failed"
