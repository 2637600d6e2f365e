a=$ l=#; f=$a/$l.xz; t=$f.new; mkdir -p "$a" && xz -c "$l" >"$t" && xz -dc "$t" | cmp -s - "$l" && sync "$t" && ln "$t" "$f" && rm "$t" || { rm -f "$t"; echo "not added: $l as $f" >&2; exit 1; }; rm "$l"
ARCmmyy
N1mmddyy.LOG
