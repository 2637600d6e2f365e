#!/bin/sh
# /PURGE DAYS (or, given a library log name as third argument, /MOVE DAYS) done with awk: the
# last dated entry is taken from the log's tail; the log is split into a temporary file for the
# kept part (and the library log for the old part); both are flushed and put in place and the
# directory is flushed, as ZAVO does; /MOVE then runs its archiver (`true`, as in the
# benchmark's move command file).
set -e
log=$1 days=$2 library=${3:-}
dir=$(dirname "$log")
last=$(tail -c 6400 "$log" | awk 'BEGIN { RS = "\r?\n" } /-/ { date = substr($0, 1, 8) }
                                  END { print date }')
awk -f "$(dirname "$0")/purge.awk" -v last="$last" -v days="$days" -v kept="$dir/AWKLOG.TMP" \
    -v moved="${library:+$dir/AWKMOVE.TMP}" "$log" > /dev/null
: >> "$dir/AWKLOG.TMP"
sync "$dir/AWKLOG.TMP"
if [ -n "$library" ]; then
  : >> "$dir/AWKMOVE.TMP"
  sync "$dir/AWKMOVE.TMP"
  mv "$dir/AWKMOVE.TMP" "$library"
fi
mv "$dir/AWKLOG.TMP" "$log"
sync "$dir"
if [ -n "$library" ]; then true "ARCHIVE.ZIP" "$library"; fi
