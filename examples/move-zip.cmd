a=$ l=#; ! unzip -l "$a" "$l" >/dev/null 2>&1 && zip -T "$a" "$l" && unzip -p "$a" "$l" | cmp -s - "$l" && sync "$a" || { echo "not added: $l to $a" >&2; exit 1; }; rm "$l"
ARCmmyy.ZIP
N1mmddyy.LOG
