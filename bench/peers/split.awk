# Copies a caller log of `lines` lines into `first` and `second`, switching at the first line
# after the middle that holds the separator of 62 asterisks.
BEGIN {
  RS = "\r?\n"; ORS = "\r\n"; half = int(lines / 2); out = first
  separator = sprintf("%62s", ""); gsub(/ /, "*", separator)
}
out == first && NR > half && index($0, separator) { out = second }
{ print > out }
