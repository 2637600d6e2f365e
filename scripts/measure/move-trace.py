"""Counts the source files a traced run goes through (called by move-trace.sh).

Arguments: the source tree, `nm -l -S --defined-only` of the binary, `uftrace replay
--demangle=no -f tid` of the run. Only functions defined under the tree's src/ count; every other
entry (start-up code, anything outside src/) is skipped, as if it were not there.
"""
import re
import sys
from collections import Counter, defaultdict

src_root, symbols_path, replay_path = sys.argv[1].rstrip("/") + "/src/", sys.argv[2], sys.argv[3]

# name -> (source file relative to src/, code size in bytes)
where = {}
for line in open(symbols_path, encoding="utf-8", errors="replace"):
    parts = line.rstrip("\n").split("\t")
    fields = parts[0].split()
    if len(parts) < 2 or len(fields) < 3:
        continue
    path = parts[1].rsplit(":", 1)[0]
    if path.startswith(src_root):
        size = int(fields[1], 16) if len(fields) == 4 else 0
        where[fields[-1]] = (path[len(src_root):], size)

entry = re.compile(r"\|\s*(\S+?)\(\)( \{|;)$")
entered = []  # file of each function entered, in order
control = []  # file where control is after each entry and each return
stack = []  # the traced functions open at each depth (None for one outside src/)


def back_in_caller():
    outer = next((h for h in reversed(stack) if h), None)
    if outer:
        control.append(outer[0])


for line in open(replay_path, encoding="utf-8", errors="replace"):
    line = line.rstrip()
    m = entry.search(line)
    if m:
        name = m.group(1)
        hit = where.get(name)
        if hit:
            entered.append((hit[0], name))
            control.append(hit[0])
        if m.group(2) == " {":
            stack.append(hit)
        elif hit:
            back_in_caller()
    elif line.endswith("}") and stack:
        stack.pop()
        back_in_caller()


def changes(seq):
    """The sequence with each run of one file folded into one entry."""
    return [f for i, f in enumerate(seq) if i == 0 or seq[i - 1] != f]


def layer(path):
    return path.split("/")[0] if "/" in path else "(src/)"


runs = changes([f for f, _ in entered])
files = sorted(set(runs))
calls = Counter(f for f, _ in entered)
functions = defaultdict(set)
for f, name in entered:
    functions[f].add(name)
code = {f: sum(where[n][1] for n in names) for f, names in functions.items()}
print("functions entered:", len(entered), "distinct:", len({n for _, n in entered}))
print("(a) files entered:", len(files))
print("(b) layers:", len({layer(f) for f in files}), sorted({layer(f) for f in files}))
print("(c) file changes on calls:", len(runs) - 1)
print("    file changes on calls and returns:", len(changes(control)) - 1)
seen = set()
first = []
for f, name in entered:
    if name not in seen:
        seen.add(name)
        first.append(f)
print("    file changes on first calls (each function at its first call only):",
      len(changes(first)) - 1)
units = [f.rsplit(".", 1)[0] for f in first]
print("    by unit (a .h with its .cpp as one): %d units entered, %d changes on first calls"
      % (len(set(units)), len(changes(units)) - 1))
total = sum(code.values())
logic = sorted((f for f in files if code[f] * 50 >= total), key=lambda f: -code[f])
print("(d) files that carry the logic (>= 2%% of the code of the functions run, %d bytes): %d"
      % (total, len(logic)))
print("    " + " ".join(logic))
among = changes([f for f in first if f in logic])
print("    file changes among them on first calls (the other files left out):", len(among) - 1)
print("per file: distinct functions run, calls, code bytes of the functions run, file")
for f in sorted(files, key=lambda f: -code[f]):
    print("  %4d %7d %7d  %s" % (len(functions[f]), calls[f], code[f], f))
print("sequence of files at first calls (one entry per change of file):")
for f in changes(first):
    print("  " + f)
