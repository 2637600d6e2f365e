a=$ l=#; tar -tf "$a" "$l" >/dev/null 2>&1 && { echo "not added: $l is already in $a" >&2; exit 1; }; tar -rf "$a" "$l" && rm -- "$l"
ARCmmyy.TAR
N1mmddyy.LOG
