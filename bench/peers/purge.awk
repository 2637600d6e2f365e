# Splits a caller log into its old part and its kept part. The kept part starts at the first
# dated line (its first "-" in columns 1 to 7) dated less than `days` days before `last` (the
# log's last entry, mm-dd-yy) that does not hold "OFF" in any letter case. The kept part goes to
# `kept`, the old part to `moved` when that is set.
function day_number(date,    m, d, y, a, era) {
  m = substr(date, 1, 2) + 0; d = substr(date, 4, 2) + 0; y = 1900 + substr(date, 7, 2)
  if (m < 1 || m > 12 || d < 1 || d > 31) return -1
  if (m <= 2) y--
  era = int(y / 400)
  a = y - era * 400
  return era * 146097 + a * 365 + int(a / 4) - int(a / 100) + \
         int((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1
}
BEGIN {
  RS = "\r?\n"; ORS = "\r\n"; old = 1
  cutoff = day_number(last)
  if (cutoff < 0) { print "bad date of the last entry: " last > "/dev/stderr"; exit 2 }
  cutoff -= days
}
old {
  dash = index($0, "-")
  if (dash > 0 && dash < 8) {
    day = day_number(substr($0, 1, 8))
    if (day > cutoff && toupper($0) !~ /OFF/) old = 0
  }
}
old { old_lines++; if (moved != "") print > moved; next }
{ kept_lines++; print > kept }
END { printf "Lines old: %d. Lines kept: %d.\n", old_lines, kept_lines }
