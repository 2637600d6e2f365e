# Pads or cuts every line of a caller log to 62 characters and ends it with CR LF.
BEGIN { RS = "\r?\n"; ORS = "\r\n" }
{ printf "%-62.62s\r\n", $0 }
