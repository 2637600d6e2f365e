#!/bin/sh
# /SPLIT done with awk: the log (named without an extension, as in the benchmark) copied into
# LOG.1 and LOG.2, cut at the first separator after the middle line; nothing is flushed, as
# with ZAVO /SPLIT.
set -e
log=$1
size=$(stat -c %s "$log")
awk -f "$(dirname "$0")/split.awk" -v lines=$((size / 64)) -v first="$log.1" \
    -v second="$log.2" "$log"
