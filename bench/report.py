#!/usr/bin/env python3
"""Prints the benchmark's table from the files bench/run.sh leaves in its directory.

Reads the hyperfine exports of the timed rounds (one run of every command each), rss.txt
(log, operation, peak KiB) and scan.txt (log, size, positionings, reads, bytes read), all in
the current directory, and writes Markdown tables of the figures and of the medians.
"""

import argparse
import json
import statistics
from collections import defaultdict

FLUSHED = [("/FIX", "ZAVO /FIX", "awk fix"), ("/PURGE 30", "ZAVO /PURGE 30", "awk purge"),
           ("/MOVE 30", "ZAVO /MOVE 30", "awk move")]
SPLIT = ("/SPLIT", "ZAVO /SPLIT", "awk split")
# (operation, ZAVO's command, its limit program, the ratio's target)
LIMITS = [("/FIX", "ZAVO /FIX", "limit /FIX", 1.05),
          ("/PURGE 30", "ZAVO /PURGE 30", "limit /PURGE 30", 1.05),
          ("/MOVE 30", "ZAVO /MOVE 30", "limit /MOVE 30", 1.05),
          ("/SPLIT", "ZAVO /SPLIT", "limit /SPLIT", 1.10)]


def load_runs(paths):
    """Wall, user and system seconds of every run, by command name, one entry per round."""
    rounds = []
    for path in paths:
        with open(path) as f:
            rounds.append({r["command"]: (r["mean"], r["user"], r["system"])
                           for r in json.load(f)["results"]})
    return rounds


def median_of(rounds, name, field):
    return statistics.median(r[name][field] for r in rounds)


def median_ratio(rounds, name, reference):
    return statistics.median(r[name][0] / r[reference][0] for r in rounds)


def verdict(ok):
    return "yes" if ok else "**no**"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--big", required=True)
    parser.add_argument("--small", required=True)
    parser.add_argument("--big-bytes", required=True)
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()
    rounds = load_runs(args.results)
    names = list(rounds[0])
    wall = {name: median_of(rounds, name, 0) for name in names}
    user = {name: median_of(rounds, name, 1) for name in names}
    system = {name: median_of(rounds, name, 2) for name in names}
    cpu = {name: statistics.median(r[name][1] + r[name][2] for r in rounds) for name in names}
    rss = {}
    with open("rss.txt") as f:
        for line in f:
            log, op, kib = line.split()
            rss[(log, op)] = int(kib)
    with open("scan.txt") as f:
        scans = [line.split() for line in f]

    rows = []
    for label, zavo, limit, target in LIMITS:
        ratio = median_ratio(rounds, zavo, limit)
        rows.append((f"{label} time ÷ its limit program (median of the rounds' ratios)",
                     f"{wall[zavo]:.2f} s ÷ {wall[limit]:.2f} s, **{ratio:.3f}**",
                     f"≤ {target:.2f}", verdict(ratio <= target)))
    gib = float(args.big_bytes) / (1 << 30)
    for label, zavo, limit, _ in LIMITS:
        extra = (user[zavo] - user[limit]) / gib
        rows.append((f"{label} user CPU beyond the limit's, per GiB",
                     f"({user[zavo]:.3f} s − {user[limit]:.3f} s) ÷ {gib:.2f} = **{extra:.3f} s**",
                     "≤ 0.03 s" if label in ("/FIX", "/SPLIT") else "—",
                     verdict(extra <= 0.03) if label in ("/FIX", "/SPLIT") else "—"))
    for reference, shown in (("cat", "`cat LOG > /dev/null`"),
                             ("dd", "`dd if=LOG of=/dev/null bs=256K`")):
        ratio = median_ratio(rounds, "ZAVO /FIX, log needs nothing", reference)
        rows.append((f"/FIX of a log that needs nothing ÷ {shown}",
                     f"{wall['ZAVO /FIX, log needs nothing']:.2f} s ÷ {wall[reference]:.2f} s, "
                     f"**{ratio:.2f}**", "≤ 1.2", verdict(ratio <= 1.2)))
    for label, zavo, _ in FLUSHED:
        ratio = wall[zavo] / wall["cp+sync"]
        rows.append((f"{label} time ÷ (`cp LOG OUT && sync OUT`)",
                     f"{wall[zavo]:.2f} s ÷ {wall['cp+sync']:.2f} s = **{ratio:.2f}**",
                     "≤ 1.2", verdict(ratio <= 1.2)))
    label, zavo, _ = SPLIT
    ratio = wall[zavo] / wall["cp"]
    rows.append((f"{label} time ÷ `cp LOG OUT`",
                 f"{wall[zavo]:.2f} s ÷ {wall['cp']:.2f} s = **{ratio:.2f}**",
                 "≤ 2.0", verdict(ratio <= 2.0)))
    for label, zavo, peer in FLUSHED + [SPLIT]:
        ratio = wall[zavo] / wall[peer]
        rows.append((f"{label} time ÷ awk peer",
                     f"{wall[zavo]:.2f} s ÷ {wall[peer]:.2f} s = **{ratio:.2f}**",
                     "≤ 0.35", verdict(ratio <= 0.35)))
    for label, zavo, peer in FLUSHED + [SPLIT]:
        ratio = cpu[zavo] / cpu[peer]
        rows.append((f"{label} CPU time (user + system) ÷ awk peer's",
                     f"{cpu[zavo]:.2f} s ÷ {cpu[peer]:.2f} s = **{ratio:.2f}**",
                     "≤ 0.1", verdict(ratio <= 0.1)))
    for _, zavo, _ in FLUSHED + [SPLIT]:
        op = zavo.split()[1]
        small_mib, big_mib = (rss[(log, op)] / 1024 for log in ("small.log", "big.log"))
        ok = max(small_mib, big_mib) <= 8 and abs(big_mib - small_mib) <= 0.5
        rows.append((f"{op} peak resident memory, {args.small} / {args.big} log",
                     f"{small_mib:.1f} MiB / {big_mib:.1f} MiB",
                     "≤ 8 MiB, same at both", verdict(ok)))
    (short_log, short_size, *short), (long_log, long_size, *long_) = scans
    ratio = int(long_size) / int(short_size)
    rows.append((f"/PURGE backward scan, {int(short_size) >> 10} KiB log vs the same "
                 f"{ratio:.0f}× longer (positionings, reads, bytes read)",
                 f"{' / '.join(short)} vs {' / '.join(long_)}",
                 "does not grow (1 positioning, 1 read)",
                 verdict(short == long_ and short[:2] == ["1", "1"])))
    ratio = wall["ZAVO /SPLIT, terminal"] / wall["ZAVO /SPLIT, file"]
    rows.append(("/SPLIT with progress on a terminal (`script -qc`) ÷ redirected to a file",
                 f"{wall['ZAVO /SPLIT, terminal']:.2f} s ÷ {wall['ZAVO /SPLIT, file']:.2f} s"
                 f" = **{ratio:.2f}**", "≤ 1.1", verdict(ratio <= 1.1)))

    print(f"Figures on the {args.big} logs, warm cache, medians of {len(rounds)} "
          "interleaved rounds:")
    print()
    print("| Figure | Measured | Target | Met |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    freed = wall["rm"]
    without = ", ".join(f"{label} {(wall[zavo] - freed) / wall['cp+sync']:.2f}"
                        for label, zavo, _ in FLUSHED)
    print(f"Freeing a {args.big} log on this file system (`rm`, which the rewriting operations "
          f"pay when the new log replaces the old one, and `cp` + `sync` never does) took "
          f"{freed:.2f} s; less that, time ÷ (`cp LOG OUT && sync OUT`): {without}.")
    print()
    print(f"ZAVO against its limit program on the {args.big} logs (medians; the ratio is the "
          "median of the rounds' ratios):")
    print()
    print("| Operation | ZAVO | Limit | Ratio | ZAVO user | ZAVO system | Limit user | Limit system |")
    print("|---|---|---|---|---|---|---|---|")
    for label, zavo, limit, _ in LIMITS:
        print(f"| {label} | {wall[zavo]:.2f} s | {wall[limit]:.2f} s | "
              f"{median_ratio(rounds, zavo, limit):.3f} | {user[zavo]:.3f} s | "
              f"{system[zavo]:.3f} s | {user[limit]:.3f} s | {system[limit]:.3f} s |")
    print()
    print("Medians of every command:")
    print()
    print("| Command | Wall | User | System |")
    print("|---|---|---|---|")
    for name in names:
        print(f"| {name} | {wall[name]:.2f} s | {user[name]:.3f} s | {system[name]:.3f} s |")


if __name__ == "__main__":
    main()
