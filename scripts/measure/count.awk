# Counts the records of one writer in caller logs and library logs (see common.sh for the record
# format). Variables: kind, written (records 0 .. written-1 were written), per_day, width,
# purge_days (0: nothing may be cut). Prints: in_logs lost duplicated torn (lines) torn_padded
# torn_joined loose purged, then old_lost old_duplicated for the log's 40 old calls (which
# /PURGE may cut), then out_of_order: whole records found after a later record in the same file.
#
# /PURGE may have cut a record that is at least purge_days days older than the newest one, and
# that was in the log after some run (the file `seen` lists "REC nnnnnn" for each record found
# in the log after each run): a record lost as it arrived was never there. /PURGE cuts by
# position, so a record carried after later ones can stay while a later one went. So with /PURGE
# "lost" counts the records lost as they arrived, and those lost later while still recent at the
# end; one that was in the log and went while it was recent, but is old by the end, is not seen.
#
# A whole record is a line that is exactly the record as written, blanks after it allowed (/FIX
# fills a short record). A line with a record's head but other content is a torn record: its
# first part ended alone (what follows is only blanks), or joined to other text. A line that is
# neither a record, nor an old call of the log, nor an /APPEND entry, is a loose part of a torn
# record.

BEGIN {
  while (seen != "" && (getline found < seen) > 0) was_in_log[substr(found, 5) + 0] = 1
}

function day_of(n) { return int(n / per_day) }

function record(n, d) {
  d = day_of(n)
  return sprintf("%02d-%02d-%02d (10:00) (1) REC %06d %-" (width - 33) "s.",
                 1 + int(d / 28) % 12, 1 + d % 28, 90 + int(d / 336), n, kind)
}

# Days since 1 March 1900 of the record's date: the calendar the log's dates are read by.
function day_number(text, m, d, y) {
  m = substr(text, 1, 2) + 0
  d = substr(text, 4, 2) + 0
  y = 1900 + substr(text, 7, 2)
  if (m < 3) { y--; m += 12 }
  return 365 * y + int(y / 4) - int(y / 100) + int(y / 400) + int((153 * (m - 3) + 2) / 5) + d
}

FNR == 1 { latest = -1 }

{
  line = $0
  sub(/\r$/, "", line)
  trimmed = line
  sub(/ +$/, "", trimmed)
  if (trimmed ~ /^[0-9][0-9]-[0-9][0-9]-[0-9][0-9] \(10:00\) \(1\) REC [0-9][0-9][0-9][0-9][0-9][0-9]/) {
    n = substr(trimmed, 26, 6) + 0
    expected = record(n)
    if (trimmed == expected && length(line) <= 62 && n < written) {
      whole[n]++
      if (n < latest) out_of_order++
      else latest = n
    } else if (index(expected, trimmed) == 1) {
      torn_padded++
      broken[n]++
    } else {
      torn_joined++
      broken[n]++
    }
  } else if (trimmed ~ / \(1\) INIT [0-9][0-9] +\.$/) {
    old[substr(trimmed, 27, 2) + 0]++
  } else if (trimmed !~ /^ +ZAVO: ENTRY [0-9]+$/) {
    loose++
  }
}

END {
  newest = written > 0 ? day_number(substr(record(written - 1), 1, 8)) : 0
  for (n = 0; n < written; n++) {
    if (n in whole) {
      in_logs++
      if (whole[n] > 1) duplicated++
    } else if (n in broken) {
      continue
    } else if (purge_days > 0 && (n in was_in_log) &&
               day_number(substr(record(n), 1, 8)) <= newest - purge_days) {
      purged++
    } else {
      lost++
    }
  }
  for (n = 0; n < 40; n++) {
    if (!(n in old) && purge_days == 0) old_lost++
    if (old[n] > 1) old_duplicated++
  }
  printf "%d %d %d %d %d %d %d %d %d %d %d\n", in_logs, lost, duplicated,
         torn_padded + torn_joined, torn_padded, torn_joined, loose, purged, old_lost,
         old_duplicated, out_of_order
}
