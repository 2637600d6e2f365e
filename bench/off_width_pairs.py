#!/usr/bin/env python3
"""Copy a caller log with one pair of off-width records in every EVERY records.

In each stretch of EVERY records the first record whose last character is a padding blank,
and that is followed by another record, loses that blank (61 characters), and the record after
it gains one (63 characters). The file keeps its size, so the log stays on the 64-byte grid as
a whole, but /FIX must rewrite those two lines: padded and cut to 62 characters they are the
original records again, so /FIX of the copy writes the original log.

Usage: off_width_pairs.py IN OUT [--every N]   (default one pair per 10000 records)
"""

import argparse

RECORD = 64
WIDTH = 62


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--every", type=int, default=10000)
    args = parser.parse_args()
    stretch = args.every * RECORD
    with open(args.source, "rb") as source, open(args.target, "wb") as target:
        while True:
            chunk = bytearray(source.read(stretch))
            if not chunk:
                break
            for at in range(0, len(chunk) - 2 * RECORD + 1, RECORD):
                if chunk[at + WIDTH - 1] == 0x20:
                    following = at + RECORD
                    chunk[following + WIDTH:following + WIDTH] = b" "
                    del chunk[at + WIDTH - 1]
                    break
            target.write(chunk)


if __name__ == "__main__":
    main()
