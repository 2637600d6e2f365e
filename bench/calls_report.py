#!/usr/bin/env python3
"""Prints the deterministic benchmark's table from what bench/deterministic.sh leaves.

For every operation NAME the directory holds NAME.zavo.strace and NAME.limit.strace (`strace -y`
of one run of each program) and NAME.zavo.callgrind and NAME.limit.callgrind (valgrind's
callgrind summary of another run on the same log). Data calls are the reads and writes on files in the
run's directory (--work): the log and what the run writes beside it; every other call, the
program's start and the reads of its libraries included, is an other call. start.strace is
the trace of an empty program built and linked as ZAVO is: its calls are the start-up that every
program of the build makes (the dynamic loader, the libraries, libc's set-up); ZAVO's other
calls beyond them, less the write-back starts that grow with the log, are its own fixed cost,
which the target bounds; while that target is open, a ceiling per operation (the figure reached
plus a small margin) holds what has been reached. With --breakdown it also
lists each operation's own other calls by call and by file. Exits 1 when a target is missed that
OPEN_TARGETS does not name.
"""

import argparse
import collections
import os
import re
import sys

OPERATIONS = [("fix", "/FIX"), ("fix-nothing", "/FIX, log needs nothing"),
              ("purge", "/PURGE 30"), ("move", "/MOVE 30"), ("split", "/SPLIT")]
READS = {"read", "pread64", "readv", "preadv", "preadv2"}
WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2"}
CALL = re.compile(r"^([a-z_0-9]+)\((\d+)<([^>]*)>.*\)\s+= (-?\d+)")
NAME = re.compile(r"^([a-z_0-9]+)\(")
# The file a call names: its path argument, else the file of its first descriptor (strace -y).
PATH = re.compile(r'^(?:[a-z_0-9]+\(|[a-z_0-9]+at2?\((?:AT_FDCWD|\d+)<[^>]*>, )"([^"]+)"')
# Calls whose first text is no file's name (the program's own, which differs from the empty one's).
UNNAMED = {"execve", "getrandom"}
HANDLE = re.compile(r"^[a-z_0-9]+\((?:AT_FDCWD|-?\d+)<([^>]*)>")
COLLECTED = re.compile(r"Collected : (\d+)")
# How far ZAVO's data calls and bytes may exceed the limit's, and its own calls at most: its other
# calls beyond the start-up of an empty program of the same build, less the write-back starts
# (one per 2 MiB written, as the limit's), which grow with the log and are no fixed cost.
DATA_SLACK = 1.02
OTHER_CALLS = 60
# What each operation makes of its own now on the 32 MiB log CI measures, and the margin above it
# that a change may add before the run fails: these ceilings hold what has been reached while the
# target above is still open. Lower them when a change cuts calls; raise them only for calls a
# change needs, and say why. They hold for logs up to that size (8 MiB makes a call fewer): the
# progress shown grows with the log, a 64 KiB write to the console for about every 20 MiB more,
# so a larger log prints them in parentheses, unchecked.
OWN_REACHED = {"fix": 133, "fix-nothing": 102, "purge": 139, "move": 250, "split": 115}
CEILING_MARGIN = 5
CEILING_LOG_BYTES = 32 << 20


def traced_calls(path, work):
    """(call, data, bytes, file) for every call of one strace file: whether it reads or writes a
    file in the run's directory, the bytes it moved then, and the file it names."""
    with open(path) as f:
        for line in f:
            name = NAME.match(line)
            if not name:
                continue
            call = CALL.match(line)
            data = bool(call and call.group(1) in READS | WRITES and call.group(3).startswith(work))
            named = PATH.match(line) or HANDLE.match(line)
            file = named.group(1) if named and name.group(1) not in UNNAMED else "-"
            yield name.group(1), data, max(0, int(call.group(4))) if data else 0, file


def count_calls(path, work):
    """Data calls, bytes read, bytes written, other calls and write-back starts (among the other
    calls) of one strace file."""
    data = read = written = other = write_back = 0
    for name, is_data, moved, _ in traced_calls(path, work):
        if is_data:
            data += 1
            if name in READS:
                read += moved
            else:
                written += moved
        else:
            other += 1
            write_back += name == "sync_file_range"
    return data, read, written, other, write_back


def other_calls(path, work):
    """The other calls of one strace file, as (call, file) pairs in their order."""
    return [(name, file) for name, is_data, _, file in traced_calls(path, work) if not is_data]


def own_calls(path, start_path, work):
    """The other calls of a run beyond those of the empty program's start-up (a multiset)."""
    calls = collections.Counter(other_calls(path, work)) - collections.Counter(
        other_calls(start_path, work))
    return collections.Counter({k: n for k, n in calls.items() if k[0] != "sync_file_range"})


def print_breakdown(results, work):
    start = os.path.join(results, "start.strace")
    for name, label in OPERATIONS:
        own = own_calls(os.path.join(results, name + ".zavo.strace"), start, work)
        by_call, by_file = collections.Counter(), collections.Counter()
        for (call, file), count in own.items():
            by_call[call] += count
            by_file[os.path.relpath(file, work) if file.startswith(work) else file] += count
        print()
        print(f"{label}: {sum(own.values())} calls of its own (the start-up's taken out one for "
              "one, and the write-back starts)")
        print("  by call: " + ", ".join(f"{c} {n}" for c, n in by_call.most_common()))
        print("  by file: " + ", ".join(f"{f} {n}" for f, n in by_file.most_common()))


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
    parser.add_argument("--breakdown", action="store_true",
                        help="list each operation's own other calls by call and by file")
    parser.add_argument("results")
    args = parser.parse_args()
    work = os.path.realpath(args.work) + "/"
    open_targets = set(os.environ.get("OPEN_TARGETS", "").split())
    mib = args.log_bytes / (1 << 20)
    start = count_calls(os.path.join(args.results, "start.strace"), work)[3]
    print(f"Deterministic figures on a {mib:.0f} MiB log; each cell ZAVO / limit. Instructions: "
          "user-space, the program's start included. Other calls: all of them; ZAVO's own: less "
          f"the {start} of an empty program built and linked as ZAVO is and the write-back starts "
          "(sync_file_range, one per 2 MiB written, as the limit's).")
    print()
    print("| Operation | Data calls | Bytes read | Bytes written | Other calls "
          "| ZAVO's own / ceiling | Instructions per MiB |")
    print("|---|---|---|---|---|---|---|")
    missed = {}
    for name, label in OPERATIONS:
        base = os.path.join(args.results, name)
        z = count_calls(base + ".zavo.strace", work)
        lim = count_calls(base + ".limit.strace", work)
        zi = instructions(base + ".zavo.callgrind") / mib
        li = instructions(base + ".limit.callgrind") / mib
        own = z[3] - start - z[4]
        ceiling = OWN_REACHED[name] + CEILING_MARGIN
        checked = args.log_bytes <= CEILING_LOG_BYTES
        shown = ceiling if checked else f"({ceiling})"
        print(f"| {label} | {z[0]} / {lim[0]} | {z[1]} / {lim[1]} | {z[2]} / {lim[2]} "
              f"| {z[3]} / {lim[3]} | {own} / {shown} "
              f"| {zi / 1e6:.3f} M / {li / 1e6:.3f} M |")
        checks = [("data-calls", within(z[0], lim[0])),
                  ("bytes", within(z[1], lim[1]) and within(z[2], lim[2])),
                  ("other-calls", own <= OTHER_CALLS),
                  ("own-ceiling", not checked or own <= ceiling)]
        for target, met in checks:
            if not met:
                missed.setdefault(target, []).append(label)
    print()
    print(f"Targets: data calls and bytes read and written within {DATA_SLACK:.2f} of the "
          f"limit's; at most {OTHER_CALLS} calls of ZAVO's own on a log nobody holds. Ceilings: "
          f"ZAVO's own calls at most the figure reached plus {CEILING_MARGIN} (own-ceiling; on "
          f"logs up to {CEILING_LOG_BYTES >> 20} MiB).")
    failed = False
    for target, labels in sorted(missed.items()):
        state = "TARGET STILL OPEN" if target in open_targets else "TARGET MISSED"
        failed = failed or target not in open_targets
        print(f"  {state}: {target} ({', '.join(labels)})")
    if args.breakdown:
        print_breakdown(args.results, work)
    if failed:
        sys.exit(1)
    print("deterministic: every target met but those still open")


if __name__ == "__main__":
    main()
