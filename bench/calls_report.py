#!/usr/bin/env python3
"""Prints the deterministic benchmark's table from what bench/deterministic.sh leaves.

For every operation NAME the directory holds NAME.zavo.strace and NAME.limit.strace (`strace -y`
of one run of each program) and NAME.zavo.callgrind and NAME.limit.callgrind (valgrind's
callgrind summary of another run on the same log). Data calls are the reads and writes on files in the
run's directory (--work): the log and what the run writes beside it; every other call, the
program's start and the reads of its libraries included, is an other call. Exits 1 when a
target is missed that OPEN_TARGETS does not name.
"""

import argparse
import os
import re
import sys

OPERATIONS = [("fix", "/FIX"), ("fix-nothing", "/FIX, log needs nothing"),
              ("purge", "/PURGE 30"), ("move", "/MOVE 30"), ("split", "/SPLIT")]
READS = {"read", "pread64", "readv", "preadv", "preadv2"}
WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2"}
CALL = re.compile(r"^([a-z_0-9]+)\((\d+)<([^>]*)>.*\)\s+= (-?\d+)")
NAME = re.compile(r"^([a-z_0-9]+)\(")
COLLECTED = re.compile(r"Collected : (\d+)")
# How far ZAVO's data calls and bytes may exceed the limit's, and its other calls at most.
DATA_SLACK = 1.02
OTHER_CALLS = 60


def count_calls(path, work):
    """Data calls, bytes read, bytes written and other calls of one strace file."""
    data = read = written = other = 0
    with open(path) as f:
        for line in f:
            name = NAME.match(line)
            if not name:
                continue
            call = CALL.match(line)
            if (call and call.group(1) in READS | WRITES and call.group(3).startswith(work)):
                data += 1
                result = max(0, int(call.group(4)))
                if call.group(1) in READS:
                    read += result
                else:
                    written += result
            else:
                other += 1
    return data, read, written, other


def instructions(path):
    with open(path) as f:
        found = COLLECTED.search(f.read())
    if not found:
        sys.exit(f"calls_report: no instruction count in {path}")
    return int(found.group(1))


def within(zavo, limit):
    return zavo <= limit * DATA_SLACK


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--work", required=True)
    parser.add_argument("--log-bytes", type=int, required=True)
    parser.add_argument("results")
    args = parser.parse_args()
    work = os.path.realpath(args.work) + "/"
    open_targets = set(os.environ.get("OPEN_TARGETS", "").split())
    mib = args.log_bytes / (1 << 20)
    print(f"Deterministic figures on a {mib:.0f} MiB log; each cell ZAVO / limit. Instructions: "
          "user-space, the program's start included.")
    print()
    print("| Operation | Data calls | Bytes read | Bytes written | Other calls "
          "| Instructions per MiB |")
    print("|---|---|---|---|---|---|")
    missed = {}
    for name, label in OPERATIONS:
        base = os.path.join(args.results, name)
        z = count_calls(base + ".zavo.strace", work)
        lim = count_calls(base + ".limit.strace", work)
        zi = instructions(base + ".zavo.callgrind") / mib
        li = instructions(base + ".limit.callgrind") / mib
        print(f"| {label} | {z[0]} / {lim[0]} | {z[1]} / {lim[1]} | {z[2]} / {lim[2]} "
              f"| {z[3]} / {lim[3]} | {zi / 1e6:.3f} M / {li / 1e6:.3f} M |")
        checks = [("data-calls", within(z[0], lim[0])),
                  ("bytes", within(z[1], lim[1]) and within(z[2], lim[2])),
                  ("other-calls", z[3] <= OTHER_CALLS)]
        for target, met in checks:
            if not met:
                missed.setdefault(target, []).append(label)
    print()
    print(f"Targets: data calls and bytes read and written within {DATA_SLACK:.2f} of the "
          f"limit's; at most {OTHER_CALLS} other calls on a log nobody holds.")
    failed = False
    for target, labels in sorted(missed.items()):
        state = "TARGET STILL OPEN" if target in open_targets else "TARGET MISSED"
        failed = failed or target not in open_targets
        print(f"  {state}: {target} ({', '.join(labels)})")
    if failed:
        sys.exit(1)
    print("deterministic: every target met but those still open")


if __name__ == "__main__":
    main()
