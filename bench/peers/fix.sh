#!/bin/sh
# The fix done with awk: rewrite the log into a temporary file, flush it, put it in place and
# flush the directory, as ZAVO /FIX does.
set -e
log=$1
dir=$(dirname "$log")
awk -f "$(dirname "$0")/fix.awk" "$log" > "$dir/AWKLOG.TMP"
sync "$dir/AWKLOG.TMP"
mv "$dir/AWKLOG.TMP" "$log"
sync "$dir"
