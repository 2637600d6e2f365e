#!/usr/bin/env bash
# The Windows nightly job under wine, as far as wine allows: examples\zavo-nightly.cmd of an
# unpacked zip runs its zavo.exe for three nodes sharing one archive directory over two nights,
# once with each of the zip's command files (move-copy.cmd, move-tar.cmd, move-zip.cmd, made per
# node as ZAVO.TXT says). wine has no tar.exe, so tar is a stand-in (tar_stand_in.cpp) that keeps
# an archive as one file of members, with tar's effect on an archive, and can be cut off
# mid-archive; wine's fc compares nothing, so fc is one too (fc_stand_in.cpp). The BBS writes the
# day's calls between the nights: a writer on the Linux side, during a run, would go past the
# Windows file sharing that keeps the BBS and ZAVO apart on Windows. It checks that every call
# ends exactly once in a log or an archive, that no library log is left beside the archives,
# that the log file stays short with CR LF lines and shows the banner once a night, that the
# console shows one line per node, that move-copy.cmd makes its monthly folder and, with a file
# in the folder's way, fails naming the folder and keeps the library log, that a node without
# its command file stops no other, and that a node whose archiver never ends is stopped at the
# bound NODE_TIMEOUT and costs that node alone. With move-tar.cmd and move-zip.cmd it cuts the
# archiver off mid-archive (killed with its zavo, or failing as on a full disk) and checks that
# every archive stays whole, the library logs stay, and the next night and line 1 run by hand
# finish them with every call counted once.
# Then the README's Windows set-up block runs as written (C:\ZAVO the unpacked zip, C:\BBS a
# scratch board; the Notepad edits it asks for made by the test, the Task Scheduler played by
# running the task's command) for two nights with the same tally. It prints the figures.
# Usage: tests/nightly/windows-nightly-test.sh UNPACKED_ZIP_DIR   (WINEPREFIX set, server up)
set -euo pipefail
zip_root=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/nightly/board.sh
source "$source_dir/tests/nightly/board.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
for tool in tar fc; do
  x86_64-w64-mingw32-g++ -std=c++17 -O1 -static -o "$scratch/bin/$tool.exe" \
    "$source_dir/tests/nightly/${tool}_stand_in.cpp"
done

windows_path() { winepath -w "$1" 2>/dev/null; }

# The Windows program $2... run by wine in the directory $1, with the stand-ins on its path.
wine_in() {
  local dir=$1
  shift
  (cd "$dir" && WINEPATH=$(windows_path "$scratch/bin") wine "$@" </dev/null)
}

# Standard input to standard output with the zip's place C:\ZAVO made the unpacked zip's.
as_installed() {
  python3 -c 'import sys; sys.stdout.write(sys.stdin.read().replace("C:\\ZAVO", sys.argv[1]))' \
    "$(windows_path "$zip_root")"
}

# The job of the zip on the board in $1, its log file $1/zavo.log; its errorlevel is returned.
run_job() {
  local dir=$1
  WINEPATH=$(windows_path "$scratch/bin") NODES="${nodes[*]}" \
    CALLER_LOG="$(windows_path "$dir/logs")\\CALLER@" \
    COMMAND_FILE="$(windows_path "$dir/conf")\\move-n@.cmd" \
    ARCHIVE_DIR="$(windows_path "$dir/archive")" ZAVO="$(windows_path "$zip_root/zavo.exe")" \
    LOG="$(windows_path "$dir")\\zavo.log" \
    wine cmd /c "$(windows_path "$zip_root/examples/zavo-nightly.cmd")" </dev/null
}

# A board in $scratch/$1 with the zip's command file $2 (per node), its calls of days 0 to 44.
new_board() {
  local dir=$scratch/$1 node
  mkdir -p "$dir/logs" "$dir/archive" "$dir/conf"
  for node in "${nodes[@]}"; do
    sed "s/N1/N$node/" "$zip_root/examples/$2" | as_installed >"$dir/conf/move-n$node.cmd"
  done
  : >"$dir/written"
  append_days "$dir" 0 44
  echo "$dir"
}

# The console of a night ($2) shows "node N done" for every node; $1 names the case.
console_says_done() {
  [ "$(tr -d '\r' <<<"$2")" = "$(printf 'zavo-nightly: node %s done\n' "${nodes[@]}")" ] ||
    fail "$1: the console showed"$'\n'"$2"
}

# Every call of the board in $1 once in a log or an archive, and the banner once a night in its
# log file; $2 names the case.
tally_board() {
  local dir=$1 lines kept archived written found lost duplicated banners
  lines=$(wc -l <"$dir/zavo.log")
  ! grep -q $'\b' "$dir/zavo.log" || fail "$2: progress bytes in the log file"
  ! grep -qv $'\r$' "$dir/zavo.log" || fail "$2: a line of the log file without CR LF"
  banners=$(grep -c '^ZAVO - ' "$dir/zavo.log" || true)
  [ "$banners" -eq 2 ] || fail "$2: the banner is $banners times in the log file of 2 nights"
  [ "$lines" -le $((2 * ${#nodes[@]} * 15)) ] || fail "$2: the log file has $lines lines"
  kept=$(cat "$dir"/logs/CALLER* | call_ids)
  archived=$(find "$dir/archive/" -type f -exec cat {} + | call_ids)
  written=$(sort "$dir/written")
  found=$(printf '%s\n%s\n' "$kept" "$archived" | sed '/^$/d' | sort)
  lost=$(comm -23 <(echo "$written") <(uniq <<<"$found") | wc -l)
  duplicated=$(($(wc -l <<<"$found") - $(uniq <<<"$found" | wc -l)))
  echo "windows-nightly-test: $2, ${#nodes[@]} nodes, 2 nights: calls written" \
    "$(wc -l <<<"$written"), archived $(wc -l <<<"$archived"), kept $(wc -l <<<"$kept")," \
    "lost $lost, duplicated $duplicated; log file $lines lines, banner $banners times"
  [ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] && [ "$(uniq <<<"$found")" = "$written" ] ||
    fail "$2: $lost calls lost, $duplicated found twice"
}

two_nights() {
  local sample=$1 dir night console
  dir=$(new_board "${sample%.cmd}" "$sample")
  for night in 1 2; do
    [ "$night" -eq 1 ] || append_days "$dir" 45 54
    console=$(run_job "$dir") || fail "$sample, night $night: the job failed:"$'\n'"$(tr -d '\r' <"$dir/zavo.log")"
    console_says_done "$sample, night $night" "$console"
    ! ls "$dir"/archive/N*.LOG >/dev/null 2>&1 ||
      fail "$sample, night $night: library logs left beside the archives: $(ls "$dir/archive")"
  done
  tally_board "$dir" "$sample"
}

# move-copy.cmd with a file in the way of its monthly folder: every node fails, naming the
# folder, and keeps its library log; node 2 without a command file is skipped and stops no other.
folder_in_the_way() {
  local dir console month
  dir=$(new_board in-the-way move-copy.cmd)
  month=ARC$(date +%m%y)
  touch "$dir/archive/$month"
  rm "$dir/conf/move-n2.cmd"
  if console=$(run_job "$dir"); then fail "a file in the folder's way: the job succeeded"; fi
  [ -f "$dir/archive/$month" ] || fail "a file in the folder's way: $month is no longer a file"
  [ "$(cat "$dir"/logs/CALLER* "$dir"/archive/N*.LOG | call_ids)" = "$(sort "$dir/written")" ] ||
    fail "a file in the folder's way: calls are missing"
  grep -q "^not copied: N1[0-9]*\.LOG to folder $month"$'\r$' "$dir/zavo.log" &&
    grep -q "^zavo-nightly: node 2: .*move-n2.cmd; node 2 skipped."$'\r$' "$dir/zavo.log" &&
    grep -q "^zavo-nightly: failed on node(s) 1 2 3"$'\r$' "$dir/zavo.log" ||
    fail "a file in the folder's way: the log file says"$'\n'"$(tr -d '\r' <"$dir/zavo.log")"
  [ "$(tr -d '\r' <<<"$console" | sed 's/, see .*//; s/^\(zavo-nightly: node 2\):.*/\1 skipped/')" = \
    "$(printf 'zavo-nightly: node 1 failed\nzavo-nightly: node 2 skipped\nzavo-nightly: node 3 failed\nzavo-nightly: failed on node(s) 1 2 3')" ] ||
    fail "a file in the folder's way: the console showed"$'\n'"$console"
  echo "windows-nightly-test: move-copy.cmd with a file in its folder's way fails naming the folder and keeps the library logs; a node without its command file stops no other"
}

# Node 2's archiver never ends (it waits while a file is there that the test removes only after
# the job, or else for 5 minutes): at the bound of 3 seconds set for the test the job stops node
# 2's run, goes on with node 3 and ends with errorlevel 1 naming node 2; node 2's library log
# stays. The next night, with node 2's command file mended, every node succeeds (node 2's log,
# cut the night before, too), a note names that library log, and every call is counted once. Under wine the stuck archiver
# outlives zavo, since wine's taskkill has no /t (on Windows it ends with zavo): the job's
# console goes to files, where a pipe would be held open until the archiver ends, and the
# stopped run's own lines are not in the log file (the archiver holds their file).
stuck_archiver() {
  local dir status=0
  dir=$(new_board stuck move-copy.cmd)
  mv "$dir/conf/move-n2.cmd" "$dir/mended-n2.cmd"
  { printf 'for %%a in ($) do for %%l in (#) do for /l %%i in (1,1,300) do if exist %s\\hold ping -n 2 127.0.0.1 >nul\r\n' \
      "$(windows_path "$dir")"
    sed -n '2,3p' "$dir/mended-n2.cmd"; } >"$dir/conf/move-n2.cmd"
  touch "$dir/hold"
  NODE_TIMEOUT=3s run_job "$dir" >"$dir/console" 2>"$dir/console.err" || status=$?
  rm "$dir/hold"
  [ "$status" -eq 1 ] || fail "a stuck archiver: the job ended with $status"
  [ "$(tr -d '\r' <"$dir/console" | sed 's/, see .*//')" = "$(printf '%s\n' \
    'zavo-nightly: node 1 done' 'zavo-nightly: node 2 stopped after 3s (NODE_TIMEOUT)' \
    'zavo-nightly: node 3 done' 'zavo-nightly: failed on node(s) 2')" ] ||
    fail "a stuck archiver: the console showed"$'\n'"$(cat "$dir/console")"
  grep -q "^zavo-nightly: node 2 stopped after 3s (NODE_TIMEOUT); .* raise NODE_TIMEOUT."$'\r$' \
    "$dir/zavo.log" && grep -q "^zavo-nightly: failed on node(s) 2"$'\r$' "$dir/zavo.log" ||
    fail "a stuck archiver: the log file says"$'\n'"$(tr -d '\r' <"$dir/zavo.log")"
  ls "$dir"/archive/N2*.LOG >/dev/null 2>&1 ||
    fail "a stuck archiver: node 2's library log is gone: $(ls "$dir/archive")"
  mv "$dir/mended-n2.cmd" "$dir/conf/move-n2.cmd"
  append_days "$dir" 45 54
  run_job "$dir" >"$dir/console" ||
    fail "a stuck archiver, night 2: the job failed:"$'\n'"$(tr -d '\r' <"$dir/zavo.log")"
  console_says_done "a stuck archiver, night 2" "$(cat "$dir/console")"
  grep -q '^Note: library log ".*N2[0-9]*\.LOG" is not archived: ' "$dir/zavo.log" ||
    fail "a stuck archiver, night 2: no note names the library log left"
  tally_board "$dir" "node 2's archiver stuck on night 1"
}

# The archives of the board in $1 that the tar stand-in reads whole, and their members, one line
# each ("ARCHIVE: MEMBER"); a temporary file of the archiver (.new, .chk) is named as such.
archive_members() {
  local file
  for file in "$1"/archive/*; do
    case $file in
      */N*.LOG) ;;
      *.new | *.chk) echo "temporary: ${file##*/}" ;;
      *) wine_in "$1/archive" tar.exe -tf "${file##*/}" 2>&1 | tr -d '\r' | sed "s/^/${file##*/}: /" ;;
    esac
  done
}

# The archiver cut off mid-archive on the first night with the sample $1 (move-tar.cmd or
# move-zip.cmd), each time after half the member is written: node 2's tar killed with its zavo
# (as the nightly job's bound does), node 3's failing on a full disk. Every archive stays whole
# with node 1's calls alone, nodes 2 and 3 keep their library logs, the job names the two.
# The next night every node succeeds, a note names node 2's library log, and line 1 of each
# node's command file run by hand on the library log left finishes it: no library log and no
# temporary file is left, and every call is counted once.
cut_off() {
  local sample=$1 dir console status=0 members node library archive line
  dir=$(new_board "cut-${sample%.cmd}" "$sample")
  printf 'N2 kill\nN3 full\n' >"$dir/cuts"
  console=$(TAR_CUT=$(windows_path "$dir/cuts") run_job "$dir") || status=$?
  [ "$status" -eq 1 ] && [ "$(tr -d '\r' <<<"$console" | sed 's/, see .*//')" = "$(printf '%s\n' \
    'zavo-nightly: node 1 done' 'zavo-nightly: node 2 failed' 'zavo-nightly: node 3 failed' \
    'zavo-nightly: failed on node(s) 2 3')" ] ||
    fail "$sample cut off: errorlevel $status, the console showed"$'\n'"$console"
  members=$(archive_members "$dir" | grep -v '^temporary: ')
  grep -q ': N1[0-9]*\.LOG$' <<<"$members" && ! grep -qv ': N1[0-9]*\.LOG$' <<<"$members" ||
    fail "$sample cut off: the archives hold"$'\n'"$members"
  [ ! -s "$dir/cuts" ] || fail "$sample cut off: the stand-in made no cut of $(cat "$dir/cuts")"
  ls "$dir"/archive/N2*.LOG "$dir"/archive/N3*.LOG >/dev/null ||
    fail "$sample cut off: a library log is gone: $(ls "$dir/archive")"
  append_days "$dir" 45 54
  console=$(run_job "$dir") ||
    fail "$sample cut off, night 2: the job failed:"$'\n'"$(tr -d '\r' <"$dir/zavo.log")"
  console_says_done "$sample cut off, night 2" "$console"
  grep -q '^Note: library log ".*N2[0-9]*\.LOG" is not archived: ' "$dir/zavo.log" ||
    fail "$sample cut off, night 2: no note names the library log left"
  for node in 2 3; do
    library=$(cd "$dir/archive" && ls N$node*.LOG)
    archive=$(sed -n 2p "$dir/conf/move-n$node.cmd" | tr -d '\r')
    archive=${archive/mmyy/$(date +%m%y)}
    line=$(sed -n 1p "$dir/conf/move-n$node.cmd" | tr -d '\r')
    line=${line/\$/$archive} line=${line/\#/$library}
    wine_in "$dir/archive" cmd /s /c "$line" ||
      fail "$sample cut off: line 1 by hand failed on $library"
  done
  members=$(archive_members "$dir")
  ! grep -q '^temporary: ' <<<"$members" && [ -z "$(ls "$dir"/archive/N*.LOG 2>/dev/null)" ] ||
    fail "$sample cut off, finished by hand: left in the archive directory:"$'\n'"$members"
  [ "$(sed 's/.*: N\([0-9]\).*/\1/' <<<"$members" | sort | uniq -c | awk '{print $1}' | sort -u)" = \
    2 ] ||
    fail "$sample cut off, finished by hand: the archives hold"$'\n'"$members"
  tally_board "$dir" "$sample cut off mid-archive on night 1, finished by hand"
}

# archive-log.bat with a member of the library log's name in the archive already (a run cut off
# after the move, before the delete; or another file of that name): for each kind, the same
# bytes count as stored (the library log goes, the archive keeps that one member), other bytes
# fail the run with "not added" and leave the library log and the archive as they were.
already_there() {
  local dir=$scratch/already kind archive status output before command
  for kind in tar zip; do
    rm -rf "$dir" && mkdir -p "$dir"
    archive=ARC0127-N1090194.$kind
    command="$(windows_path "$zip_root/examples/archive-log.bat") $kind $archive N1090194.LOG"
    printf 'call one\r\n' >"$dir/N1090194.LOG"
    wine_in "$dir" cmd /s /c "$command" >/dev/null ||
      fail "archive-log.bat $kind: a first library log not stored"
    printf 'call one\r\n' >"$dir/N1090194.LOG"
    before=$(cat "$dir/$archive")
    wine_in "$dir" cmd /s /c "$command" >/dev/null &&
      [ ! -e "$dir/N1090194.LOG" ] && [ "$(cat "$dir/$archive")" = "$before" ] ||
      fail "archive-log.bat $kind: the same library log again is not counted as stored"
    printf 'call two\r\n' >"$dir/N1090194.LOG"
    status=0
    output=$(wine_in "$dir" cmd /s /c "$command" 2>&1) || status=$?
    [ "$status" -eq 1 ] && [ "$(tr -d '\r' <<<"$output")" = "not added: N1090194.LOG to $archive" ] &&
      [ -e "$dir/N1090194.LOG" ] && [ "$(cat "$dir/$archive")" = "$before" ] &&
      [ "$(ls "$dir")" = "$(printf '%s\n' "$archive" N1090194.LOG)" ] ||
      fail "archive-log.bat $kind: another library log of a stored name: errorlevel $status, $output"
  done
  echo "windows-nightly-test: archive-log.bat counts a member already there as stored when it is the same, and refuses another"
}

# A NODE_TIMEOUT that is no time (a unit it does not know, a leading 0) stops the job before
# any node, with one line, errorlevel 1.
no_time() {
  local dir bound console status
  dir=$(new_board no-time move-copy.cmd)
  for bound in 30min 05m; do
    status=0
    console=$(NODE_TIMEOUT=$bound run_job "$dir") || status=$?
    [ "$status" -eq 1 ] && [ "$(tr -d '\r' <<<"$console")" = \
      "zavo-nightly: NODE_TIMEOUT=$bound is no time such as 30m, 90s or 2h; nothing done." ] ||
      fail "NODE_TIMEOUT=$bound: errorlevel $status, the console showed"$'\n'"$console"
    [ "$(cat "$dir"/logs/CALLER* | call_ids)" = "$(sort "$dir/written")" ] &&
      [ -z "$(ls "$dir/archive")" ] || fail "NODE_TIMEOUT=$bound: a node ran"
  done
  echo "windows-nightly-test: a NODE_TIMEOUT that is no time (30min, 05m) stops the job before any node"
}

# The README's Windows set-up block, line by line as typed at the prompt, C:\ZAVO the unpacked
# zip and C:\BBS the board $1 (its job's settings too); Notepad's edits (line 3 of node N's file
# to NNmmddyy.LOG) made here; the task's command is written to $1/task.
run_readme_block() {
  local dir=$1 line file node zavo_path bbs_path
  zavo_path=$(windows_path "$zip_root") bbs_path=$(windows_path "$dir")
  moved() { python3 -c 'import sys; sys.stdout.write(sys.stdin.read().replace("C:\\ZAVO", sys.argv[1]).replace("C:\\BBS", sys.argv[2]))' "$zavo_path" "$bbs_path"; }
  sed -n '/^<!-- set-up: windows -->$/,/^<!-- end -->$/{/^<!--/d;s/^    //;p;}' \
    "$source_dir/README.md" | moved >"$dir/block"
  [ -s "$dir/block" ] || fail "the README has no Windows set-up block"
  while IFS= read -r line; do
    case $line in
      notepad\ *)
        file=$(winepath -u "${line#notepad }" 2>/dev/null)
        node=$(sed -n 's/.*move-n\([0-9]\)\.cmd$/\1/p' <<<"$file")
        sed -i "3s/N1/N$node/" "$file" ;;
      schtasks\ *) sed -n 's/.* \/tr \([^ ]*\) .*/\1/p' <<<"$line" >"$dir/task" ;;
      *) wine cmd /c "$line" </dev/null >/dev/null || fail "the Windows block failed at: $line" ;;
    esac
  done <"$dir/block"
  moved <"$dir/zavo-nightly.cmd" >"$dir/job" && cat "$dir/job" >"$dir/zavo-nightly.cmd"
}

readme_block() {
  local dir=$scratch/readme night console
  mkdir -p "$dir"
  ln -s . "$dir/logs"
  : >"$dir/written"
  append_days "$dir" 0 44
  run_readme_block "$dir"
  [ -s "$dir/task" ] || fail "the Windows block schedules no task"
  ln -s ARCHIVE "$dir/archive"
  for night in 1 2; do
    [ "$night" -eq 1 ] || append_days "$dir" 45 54
    console=$(WINEPATH=$(windows_path "$scratch/bin") wine cmd /c "$(cat "$dir/task")" </dev/null) ||
      fail "README block, night $night: the job failed:"$'\n'"$(tr -d '\r' <"$dir/zavo.log")"
    console_says_done "README block, night $night" "$console"
  done
  tally_board "$dir" "the README's Windows set-up"
}

already_there
for sample in move-tar.cmd move-zip.cmd; do cut_off "$sample"; done
folder_in_the_way
no_time
stuck_archiver
for sample in move-copy.cmd move-tar.cmd move-zip.cmd; do two_nights "$sample"; done
readme_block
