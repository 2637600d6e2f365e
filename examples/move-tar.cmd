a=$ l=#; t=$a.new; rm -f "$t"; { [ ! -e "$a" ] || cp "$a" "$t"; } && tar -rf "$t" "$l" && tar -xOf "$t" "$l" | cmp -s - "$l" && sync "$t" && mv "$t" "$a" || { rm -f "$t"; echo "not added: $l to $a" >&2; exit 1; }; rm "$l"
ARCmmyy.TAR
N1mmddyy.LOG
