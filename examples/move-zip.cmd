a=$ l=#; zip -sf "$a" 2>/dev/null | grep -qxF "  $l" && { echo "not added: $l is already in $a" >&2; exit 1; }; zip -m "$a" "$l"
ARCmmyy.ZIP
N1mmddyy.LOG
