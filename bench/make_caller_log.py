#!/usr/bin/env python3
"""Write a realistic BBS caller log for tests, samples and benchmarks.

The log is a random-access text file of 64-byte records: 62 characters padded
with blanks, then CR LF, oldest call first. Each call is framed by a line of 62
asterisks and holds a dated logon line, detail lines indented by six blanks and
a dated logoff line. Names and door texts are written in code page 437.

Speed: a pool of call days is rendered once, split at the placeholder where
each dated line's date goes; the log is then written by cycling through that
pool, joining each day's pieces with its date and writing in large blocks.
Small logs (up to POOL_CALLS calls) get a freshly rendered pool day for every
day; larger ones repeat their pool days, caller numbers included.

Examples:
  make_caller_log.py --calls 300 --days 42 --seed 1994 CALLER
  make_caller_log.py --size 1G --seed 7 /tmp/CALLER
  make_caller_log.py --calls 40 --off-grid 1 CALLER.OFFGRID
"""

import argparse
import bisect
import datetime
import itertools
import random
import sys

WIDTH = 62
RECORD = 64
SEPARATOR = "*" * WIDTH
INDENT = " " * 6
# Stands where a line's date goes until the day's date is filled in; no text of
# the log holds NUL, so the placeholder cannot match anything else.
DATE_SLOT = "\0\0-\0\0-\0\0"
DATE_SLOT_BYTES = DATE_SLOT.encode("ascii")
LAST_DAY = datetime.date(1999, 12, 31)  # two-digit years stay in 19xx
MINUTES_PER_DAY = 1440
POOL_CALLS = 12000  # calls rendered from scratch at most; the rest is cycled
CALLS_PER_DAY = 7  # rate used to choose the span when --days is not given
CHUNK_BYTES = 8 << 20  # small pieces are gathered into writes of this size
DIRECT_BYTES = 256 << 10  # pieces from this size on are written as they come
SPARE_CALLS = 1.15  # calls rendered per call needed when filling a --size

# Detail line kinds, used to pick the lines that --off-grid writes unpadded.
FRAME, DATED, LEFT, DETAIL, DOOR_RETURN = range(5)

FIRST_NAMES = [
    "MARTA", "DEAN", "JOHN", "MICHAEL", "DAVID", "LISA", "KAREN", "ROBERT",
    "JAMES", "MARY", "STEVE", "PAUL", "LINDA", "TOM", "CHRIS", "MARK", "SUSAN",
    "BRIAN", "KEVIN", "JEFF", "ANGELA", "GARY", "DOUG", "RICK", "TONY", "ED",
    "JOSÉ", "BJÖRN", "FRANÇOIS", "JÜRGEN", "RENÉ", "ÅSA", "MARY-JO", "AL",
]
LAST_NAMES = [
    "KOVAC", "WOLFE", "SMITH", "JOHNSON", "MILLER", "HOFFMAN", "WAGNER",
    "PETERSON", "NGUYEN", "GARCIA", "DAVIS", "BROWN", "TAYLOR", "ANDERSON",
    "KOWALSKI", "GOFF", "OLSON", "HANSEN", "BAKER", "REED", "MÜLLER", "PEÑA",
    "STRÖM", "SCHRÖDER", "JENSEN", "NOVAK", "BECK", "FOX", "LANG",
]
# (town, weight): a board near an air force base gets many of its callers
# from there, and both OFFUTT and OFFERLE hold the text "OFF".
TOWNS = [
    ("OFFUTT AFB, NE", 5), ("OMAHA, NE", 20), ("BELLEVUE, NE", 12),
    ("PAPILLION, NE", 6), ("LA VISTA, NE", 4), ("LINCOLN, NE", 6),
    ("COUNCIL BLUFFS, IA", 6), ("DES MOINES, IA", 2), ("SIOUX CITY, IA", 2),
    ("OFFERLE, KS", 1), ("TOPEKA, KS", 1), ("DULUTH, MN", 1), ("FARGO, ND", 1),
    ("ST PAUL, MN", 1), ("KANSAS CITY, MO", 2), ("DENVER, CO", 1),
    ("GRAND ISLAND, NE", 2), ("MONTRÉAL, QC", 1),
]
# (connect strings a modem reports, best first; weight)
MODEMS = [
    (["2400"], 8),
    (["9600/ARQ/V32/LAPM", "7200/ARQ/V32/LAPM"], 10),
    (["14400/ARQ/V32/LAPM/V42BIS", "12000/ARQ/V32/LAPM/V42BIS"], 30),
    (["16800/ARQ/HST/HST/V42BIS", "14400/ARQ/HST/HST/V42BIS"], 6),
    (["28800/ARQ/V34/LAPM/V42BIS", "26400/ARQ/V34/LAPM/V42BIS",
      "24000/ARQ/V34/LAPM/V42BIS", "21600/ARQ/V34/LAPM/V42BIS"], 30),
]
SECURITY_LEVELS = [(10, 10), (20, 60), (30, 15), (50, 8), (100, 3), (110, 4)]
DOORS = ["TRADEWARS", "LORD", "BRE", "QMAIL", "BLUEWAVE", "USURPER", "OOII"]
PROTOCOLS = [("Z", 70), ("G", 10), ("Y", 10), ("X", 10)]
DOWNLOADS = [
    "PKZ204G.EXE", "QMPRO15.ZIP", "TW2002B.ZIP", "LORD403.ZIP", "DOOM19S.ZIP",
    "TDRAW463.ZIP", "ARJ241A.EXE", "PLAINBBS.QWK", "TELIX322.ZIP", "4DOS55.ZIP",
    "FDOS10.ZIP", "VGAPLAN.ZIP", "NEWFILES.TXT", "ALLFILES.ZIP", "SCAN215.ZIP",
    "GIFLINK.ZIP", "WOLF3D14.ZIP", "DESQVW.TXT", "CPU486.GIF",
]
UPLOADS = ["PLAINBBS.REP", "MYUTIL10.ZIP", "KITTY.GIF", "SCRIPTS.ZIP", "ANSIART.ZIP"]


def weighted(rng, pairs):
    """Picks the first element of one (value, weight) pair by weight."""
    values = [value for value, _ in pairs]
    weights = [weight for _, weight in pairs]
    return rng.choices(values, weights)[0]


def clock(minute):
    return "%02d:%02d" % divmod(minute, 60)


class User:
    """One caller of the board: calls again and again with the same details."""

    def __init__(self, rng, node):
        self.connects = weighted(rng, MODEMS)
        self.graphics = "G" if rng.random() < 0.85 else "N"
        self.security = weighted(rng, SECURITY_LEVELS)
        self.node = node
        self.name = None
        # A logon line that does not fit 62 characters would be cut; choose
        # a name and town that fit instead.
        while self.name is None or len(self.logon_line(0, self.connects[0])) > WIDTH:
            self.name = rng.choice(FIRST_NAMES) + " " + rng.choice(LAST_NAMES)
            self.town = weighted(rng, TOWNS)

    def speed_label(self, connect):
        speed = connect.split("/")[0]
        return speed + "E" if "/ARQ" in connect else speed

    def logon_line(self, minute, connect):
        return "%s (%s) (%d) %s (%s) (%s) %s" % (
            DATE_SLOT, clock(minute), self.node, self.name,
            self.speed_label(connect), self.graphics, self.town)

    def logoff_line(self, minute):
        return "%s (%s) (%d) %s Off Normally" % (
            DATE_SLOT, clock(minute), self.node, self.name)


def record(text):
    """One 64-byte record: the text cut or padded to 62 characters, CR LF."""
    raw = text.encode("cp437")[:WIDTH]
    return raw.ljust(WIDTH, b" ") + b"\r\n"


class CallRenderer:
    """Renders calls as lists of (kind, text); keeps the board's call count."""

    def __init__(self, rng, users):
        self.rng = rng
        self.users = users
        # Regular callers call far more often than the rest.
        self.user_weights = [1.0 / (rank + 1) for rank in range(len(users))]
        self.caller_number = rng.randrange(20000, 60000)

    def pick_user(self):
        return self.rng.choices(self.users, self.user_weights)[0]

    def duration(self):
        return min(120, int(self.rng.expovariate(1 / 16.0)) + 1)

    def next_caller_number(self):
        self.caller_number += 1
        return "Caller Number: {:,}".format(self.caller_number)

    def transfer_line(self, connect, seconds):
        """A file transfer that takes at most the given number of seconds."""
        rng = self.rng
        protocol = weighted(rng, PROTOCOLS)
        upload = rng.random() < 0.15
        bps = int(connect.split("/")[0])
        cps = int(bps / 10 * rng.uniform(0.80, 1.15 if "V42BIS" in connect else 0.97))
        size = min(int(rng.lognormvariate(11.5, 1.2)), cps * max(1, seconds)) + 128
        direction, name = ("Upload", rng.choice(UPLOADS)) if upload else \
            ("Download", rng.choice(DOWNLOADS))
        return DETAIL, f"{INDENT}({protocol}) {direction} {name} {size:,} bytes, {cps:,} cps"

    def door_lines(self, user, door):
        """Lines a door program leaves in the log, some left-justified."""
        rng = self.rng
        first = user.name.split(" ")[0]
        if door == "TRADEWARS":
            turns, credits = rng.randrange(5, 250), rng.randrange(1000, 900000)
            return [(DETAIL, f"{INDENT}TRADEWARS: {turns} turns used, {credits:,} credits")]
        if door == "LORD":
            return [(LEFT, rng.choice([
                "LORD: %s killed %d monsters in the forest" % (first, rng.randrange(1, 30)),
                "LORD: @USER@ entered the realm",
            ]))]
        if door == "BRE":
            return [(LEFT, "BRE: \u2592\u2592 %s conquered %d acres \u2592\u2592" % (
                first, rng.randrange(10, 5000)))]
        if door == "QMAIL":
            return [(DETAIL, INDENT + "QMAIL: %d messages packed in PLAINBBS.QWK" %
                     rng.randrange(0, 800))]
        if door == "BLUEWAVE":
            return [(DETAIL, INDENT + "BLUEWAVE: @FIRST@ downloaded a mail packet")]
        return [(DETAIL, INDENT + "%s: %d turns played" % (door, rng.randrange(1, 40)))]

    def call(self, logon, logoff, planned=None, shape=None):
        """One call from separator to logoff line, as (kind, text) pairs.

        planned is the length in minutes the caller's doings are chosen from
        (the real one when not given). shape, when given, is the exact number
        of lines between the logon and logoff lines; the call is then a plain
        one with file transfers.
        """
        rng = self.rng
        user = self.pick_user()
        connect = rng.choice(user.connects)
        lines = [(FRAME, SEPARATOR)]
        if shape is None and rng.random() < 0.05:
            lines.append((DETAIL, INDENT + "NO CONNECT / NO CARRIER"))
        lines.append((DATED, user.logon_line(logon, connect)))
        if shape is None:
            details = self.random_details(user, connect, logon, logoff,
                                          logoff - logon if planned is None else planned)
        else:
            details = self.fixed_details(user, connect, shape, logoff - logon)
        lines.extend(details)
        lines.append((DATED, user.logoff_line(logoff)))
        for kind, text in lines:
            assert kind not in (DETAIL, DOOR_RETURN) or len(text) < WIDTH, text
        return lines

    def fixed_details(self, user, connect, count, minutes):
        """Exactly count detail lines: the connect, then the usual lines and
        file transfers as room allows, ending in the minutes used."""
        if count == 0:
            return []
        head = [(DETAIL, INDENT + "=> CONNECT " + connect),
                (DETAIL, INDENT + self.next_caller_number()),
                (DETAIL, INDENT + "Caller Security: %d" % user.security)][:max(1, count - 1)]
        transfers = count - 1 - len(head)
        body = [self.transfer_line(connect, minutes * 60 // max(1, transfers))
                for _ in range(transfers)]
        tail = [(DETAIL, INDENT + "Minutes Used: %d" % minutes)] if count > 1 else []
        return head + body + tail

    def random_details(self, user, connect, logon, logoff, planned):
        rng = self.rng
        lines = [(DETAIL, INDENT + "=> CONNECT " + connect),
                 (DETAIL, INDENT + self.next_caller_number()),
                 (DETAIL, INDENT + "Caller Security: %d" % user.security)]
        if rng.random() < 0.2:
            lines.append((DETAIL, INDENT + "Conference Joined"))
        if rng.random() < 0.07:
            lines.append((DETAIL, INDENT + "Carrier Lost"))
            return lines
        minutes = logoff - logon
        transfers = self.transfer_count()
        seconds = planned * 45 // max(1, transfers)  # some of the call is spent elsewhere
        lines.extend(self.transfer_line(connect, seconds) for _ in range(transfers))
        if planned >= 3 and rng.random() < 0.35:
            door = rng.choice(DOORS)
            opened = min(logoff, logon + rng.randint(1, max(1, minutes // 3)))
            back = rng.randint(opened, max(opened, logoff - 1))
            lines.append((DETAIL, INDENT + "Opened Door (%s) at %s" % (door, clock(opened))))
            if rng.random() < 0.3:
                lines.extend(self.door_lines(user, door))
            lines.append((DOOR_RETURN, INDENT + "Back from DOS at " + clock(back)))
            if rng.random() < 0.15:
                lines.append(self.transfer_line(connect, planned * 15))
        lines.append((DETAIL, INDENT + "Minutes Used: %d" % minutes))
        return lines

    def transfer_count(self):
        draw = self.rng.random()
        return 0 if draw < 0.55 else 1 if draw < 0.75 else 2 if draw < 0.88 else \
            self.rng.randint(3, 5)


def day_schedule(rng, renderer, count):
    """(logon, logoff, planned minutes) of count calls in one day.

    Calls follow one another without overlapping, as on one node, with idle
    gaps of random length between them. A day too busy for that has its calls
    squeezed back to back, so times never go backwards within a day; what the
    callers do is still chosen from the planned minutes, so a busy day keeps
    the usual mix of lines.
    """
    planned = [renderer.duration() for _ in range(count)]
    schedule = []
    spare = MINUTES_PER_DAY - 1 - sum(planned) - count
    if spare < 0:
        scale = (MINUTES_PER_DAY - 1) / sum(planned)
        elapsed = 0
        for minutes in planned:
            logon = int(elapsed * scale)
            elapsed += minutes
            schedule.append((logon, int(elapsed * scale), minutes))
        return schedule
    offsets = sorted(rng.randint(0, spare) for _ in range(count))
    used = 0
    for offset, minutes in zip(offsets, planned):
        logon = offset + used
        schedule.append((logon, logon + minutes, minutes))
        used += minutes + 1
    return schedule


class DayPool:
    """One rendered day: its records with the date left as a placeholder.

    call_end[n] is the number of records of the first n calls; for each
    off-grid candidate kind, candidates[kind] holds the record indices of the
    candidate lines and candidate_end[kind][n] how many of them the first n
    calls hold.
    """

    KINDS = ("door", "detail")

    def __init__(self, calls, last_logoffs):
        records = []
        self.call_end = [0]
        self.candidates = {kind: [] for kind in self.KINDS}
        self.candidate_end = {kind: [0] for kind in self.KINDS}
        for call in calls:
            for kind, text in call:
                if kind in (DETAIL, DOOR_RETURN):
                    self.candidates["detail"].append(len(records))
                if kind == DOOR_RETURN:
                    self.candidates["door"].append(len(records))
                records.append(record(text))
            self.call_end.append(len(records))
            for kind in self.KINDS:
                self.candidate_end[kind].append(len(self.candidates[kind]))
        # Every call has exactly two dated lines, the logon and the logoff,
        # each starting with the date slot.
        self.segments = b"".join(records).split(DATE_SLOT_BYTES)
        assert len(self.segments) == 2 * len(calls) + 1
        self.last_logoffs = last_logoffs
        self.call_count = len(calls)

    def dated_prefix(self, calls, date):
        """The records of the first `calls` calls with the date filled in."""
        if calls == self.call_count:
            return date.join(self.segments)
        # Cut after the logoff line of the last call taken: its date slot,
        # then the rest of that record.
        parts = self.segments[:2 * calls + 1]
        parts[-1] = parts[-1][:RECORD - len(DATE_SLOT_BYTES)]
        return date.join(parts)


def render_day(rng, renderer, count):
    schedule = day_schedule(rng, renderer, count)
    calls = [renderer.call(logon, logoff, planned) for logon, logoff, planned in schedule]
    return DayPool(calls, [logoff for _, logoff, _ in schedule])


def spread_calls(rng, days, total, mean):
    """Calls per day for `days` days, varying around mean, summing to total."""
    spread = max(1.0, mean ** 0.5 * 1.2, mean * 0.25)
    counts = [max(0, round(rng.gauss(mean, spread))) for _ in range(days)]
    difference = total - sum(counts)
    while difference > 0:
        counts[rng.randrange(days)] += 1
        difference -= 1
    while difference < 0:
        day = rng.randrange(days)
        if counts[day] > 0:
            counts[day] -= 1
            difference += 1
    return counts


def render_pools(rng, renderer, days, calls_per_day):
    """The rendered days: one for each day of a small log, else a few that
    the log cycles through."""
    pool_days = days
    if calls_per_day * days > POOL_CALLS:
        pool_days = max(1, min(days, int(POOL_CALLS // calls_per_day)))
    counts = spread_calls(rng, pool_days, max(1, round(calls_per_day * pool_days)),
                          calls_per_day)
    return [render_day(rng, renderer, count) for count in counts]


def mean_records_per_call(seed, users):
    """Average call length in records, from a throwaway sample of calls."""
    renderer = CallRenderer(random.Random(seed ^ 0x5A5A), users)
    sample = [renderer.call(600, 600 + renderer.duration()) for _ in range(2000)]
    return sum(len(call) for call in sample) / len(sample)


class Plan:
    """What to write: a list of (day index, day pool, number of its calls)."""

    def __init__(self):
        self.pieces = []

    def add(self, day, pool, calls):
        if calls:
            self.pieces.append((day, pool, calls))

    def calls(self):
        return sum(calls for _, _, calls in self.pieces)

    def records(self):
        return sum(pool.call_end[calls] for _, pool, calls in self.pieces)

    def candidate_count(self, kind):
        return sum(pool.candidate_end[kind][calls] for _, pool, calls in self.pieces)


def make_plan(pools, days, total, by_records, renderer):
    """Fills exactly `days` days with `total` calls, or `total` records.

    The total is shared out over the days in proportion to their pool days,
    which are rendered with calls to spare: day i takes the longest prefix of
    its pool day that keeps the running amount within the running share after
    day i, so a shortfall on one day is made up on the next instead of piling
    up. The last day is topped up with further calls, the final one cut to
    fit exactly. A record count is never left at 1 or 2, below the 3 records
    of the shortest call.
    """
    def ends_of(pool):
        return pool.call_end if by_records else range(pool.call_count + 1)

    def leaves_room(amount):
        left = total - amount
        return not by_records or left == 0 or left >= 3

    running = list(itertools.accumulate(ends_of(pools[day % len(pools)])[-1]
                                        for day in range(days)))
    plan, written, last_logoff = Plan(), 0, -1
    for day in range(days):
        pool = pools[day % len(pools)]
        ends = ends_of(pool)
        share = total * running[day] // max(1, running[-1])
        calls = bisect.bisect_right(ends, share - written) - 1
        while calls > 0 and not leaves_room(written + ends[calls]):
            calls -= 1
        plan.add(day, pool, calls)
        written += ends[calls]
        last_logoff = pool.last_logoffs[calls - 1] if calls else -1
    while written < total:
        logon = min(last_logoff + 1, MINUTES_PER_DAY - 1)
        logoff = min(logon + renderer.duration(), MINUTES_PER_DAY - 1)
        call = renderer.call(logon, logoff)
        size = len(call) if by_records else 1
        if not leaves_room(written + size) or (by_records and total - written <= size):
            call = renderer.call(logon, logoff, shape=total - written - 3)
            size = total - written
        plan.add(days - 1, DayPool([call], [logoff]), 1)
        written += size
        last_logoff = logoff
    return plan


class ChunkWriter:
    """Gathers small pieces into large blocks; large pieces go out as they are."""

    def __init__(self, out):
        self.out = out
        self.parts = []
        self.size = 0
        self.total = 0

    def add(self, data):
        # Writing a large piece at once, rather than holding on to it, lets the
        # next piece reuse its memory instead of faulting in fresh pages.
        if len(data) >= DIRECT_BYTES:
            self.flush()
            self.out.write(data)
            self.total += len(data)
            return
        self.parts.append(data)
        self.size += len(data)
        if self.size >= CHUNK_BYTES:
            self.flush()

    def flush(self):
        if self.parts:
            self.out.write(self.parts[0] if len(self.parts) == 1 else b"".join(self.parts))
            self.total += self.size
            self.parts, self.size = [], 0


def unpad_records(blob, indices):
    """The blob with the records at the given sorted indices written unpadded."""
    parts, start = [], 0
    for index in indices:
        begin = index * RECORD
        parts.append(blob[start:begin])
        parts.append(blob[begin:begin + WIDTH].rstrip(b" ") + b"\r\n")
        start = begin + RECORD
    parts.append(blob[start:])
    return b"".join(parts)


def write_log(out, plan, start, off_grid_kind, off_grid_ordinals, tail_separators):
    writer = ChunkWriter(out)
    dates = {}
    ordinals, next_ordinal, seen = off_grid_ordinals, 0, 0
    for day, pool, calls in plan.pieces:
        if day not in dates:
            date = start + datetime.timedelta(days=day)
            dates[day] = date.strftime("%m-%d-%y").encode("ascii")
        blob = pool.dated_prefix(calls, dates[day])
        if off_grid_kind:
            count = pool.candidate_end[off_grid_kind][calls]
            mine = []
            while next_ordinal < len(ordinals) and ordinals[next_ordinal] < seen + count:
                mine.append(pool.candidates[off_grid_kind][ordinals[next_ordinal] - seen])
                next_ordinal += 1
            seen += count
            if mine:
                blob = unpad_records(blob, mine)
        writer.add(blob)
    writer.add(record(SEPARATOR) * tail_separators)
    writer.flush()
    return writer.total


def parse_size(text):
    """Bytes, with an optional binary suffix K, M or G (1G = 1 GiB)."""
    factors = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper()
    factor = factors.get(text[-1:], 1)
    number = text[:-1] if text[-1:] in factors else text
    try:
        value = int(number) * factor
    except ValueError:
        raise argparse.ArgumentTypeError("not a size: %r" % text)
    if value < 0:
        raise argparse.ArgumentTypeError("size must not be negative")
    return value


def parse_start(text):
    try:
        parsed = datetime.datetime.strptime(text, "%m-%d-%y").date()
    except ValueError:
        raise argparse.ArgumentTypeError("not a date in the form MM-DD-YY: %r" % text)
    return parsed.replace(year=1900 + parsed.year % 100)


def whole_number(minimum):
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError("not a whole number: %r" % text)
        if value < minimum:
            raise argparse.ArgumentTypeError("must be %d or more" % minimum)
        return value
    return parse


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="Write a realistic caller log of 64-byte records (62 characters "
                    "and CR LF), oldest call first, ending in a dated logoff line.",
        epilog="Logs of more than about %d calls cycle through that many freshly "
               "rendered calls, grouped in days, with the dates advancing; the "
               "calls of a day are cut where the day's share of --size or --calls "
               "ends." % POOL_CALLS)
    amount = parser.add_mutually_exclusive_group(required=True)
    amount.add_argument("--size", type=parse_size, metavar="BYTES",
                        help="target size, rounded down to whole 64-byte records "
                             "(suffix K, M or G allowed); off-grid lines make the "
                             "file that much smaller")
    amount.add_argument("--calls", type=whole_number(1), metavar="N",
                        help="number of calls to write")
    parser.add_argument("--start", type=parse_start, default=parse_start("01-01-94"),
                        metavar="MM-DD-YY", help="date of the first day (default 01-01-94)")
    parser.add_argument("--days", type=whole_number(1), metavar="N",
                        help="number of days the calls are spread over (default: about "
                             "%d calls a day, up to 12-31-99)" % CALLS_PER_DAY)
    parser.add_argument("--seed", type=int, default=1, metavar="N",
                        help="random seed; the same seed and options give the same "
                             "file (default 1)")
    parser.add_argument("--node", type=whole_number(1), default=1, metavar="N",
                        help="node number written in the dated lines (default 1)")
    parser.add_argument("--off-grid", type=whole_number(0), default=0, metavar="N",
                        help="write N detail lines without their padding, as a door "
                             "appending an unpadded line would (\"Back from DOS\" "
                             "lines when there are enough)")
    parser.add_argument("--tail-separators", type=whole_number(0), default=0, metavar="N",
                        help="end the log with N separator lines after the last "
                             "call's dated logoff line (they count towards --size)")
    parser.add_argument("output", help="path of the log to write")
    args = parser.parse_args(argv)
    span_limit = (LAST_DAY - args.start).days + 1
    if args.days is not None and args.days > span_limit:
        parser.error("the span runs past 12-31-99; at most %d days from %s"
                     % (span_limit, args.start.strftime("%m-%d-%y")))
    if args.size is not None and args.size // RECORD < 3 + args.tail_separators:
        parser.error("--size leaves no room for one call (3 records) and the "
                     "tail separators")
    args.span_limit = span_limit
    return args


def default_days(calls, span_limit):
    return max(1, min(round(calls / CALLS_PER_DAY), span_limit))


def plan_calls(args, rng, renderer):
    days = args.days or default_days(args.calls, args.span_limit)
    calls_per_day = args.calls / days
    # A small log has a pool day for every day, with exactly the calls asked
    # for; cycled pool days are cut to their share, so they get calls to spare.
    if args.calls > POOL_CALLS:
        calls_per_day *= SPARE_CALLS
    pools = render_pools(rng, renderer, days, calls_per_day)
    return make_plan(pools, days, args.calls, False, renderer)


def plan_records(args, rng, renderer, users):
    total = args.size // RECORD - args.tail_separators
    calls = max(1, round(total / mean_records_per_call(args.seed, users)))
    days = args.days or default_days(calls, args.span_limit)
    calls_per_day = calls / days
    # The estimate can fall short; pool days that do are rendered once more.
    for _ in range(2):
        pools = render_pools(rng, renderer, days, calls_per_day * SPARE_CALLS)
        rendered = sum(pools[day % len(pools)].call_end[-1] for day in range(days))
        if rendered >= total:
            break
        calls_per_day *= total / max(1, rendered) * SPARE_CALLS
    return make_plan(pools, days, total, True, renderer)


def main(argv):
    args = parse_arguments(argv)
    rng = random.Random(args.seed)
    users = [User(rng, args.node) for _ in range(160)]
    renderer = CallRenderer(rng, users)
    if args.calls is not None:
        plan = plan_calls(args, rng, renderer)
    else:
        plan = plan_records(args, rng, renderer, users)

    off_grid_kind, ordinals = None, []
    if args.off_grid:
        off_grid_kind = "door" if plan.candidate_count("door") >= args.off_grid else "detail"
        available = plan.candidate_count(off_grid_kind)
        if args.off_grid > available:
            sys.exit("make_caller_log: --off-grid %d, but the log has only %d detail lines"
                     % (args.off_grid, available))
        ordinals = sorted(rng.sample(range(available), args.off_grid))

    with open(args.output, "wb", buffering=0) as out:
        written = write_log(out, plan, args.start, off_grid_kind, ordinals,
                            args.tail_separators)

    first_day, last_day = ((args.start + datetime.timedelta(days=plan.pieces[index][0]))
                           .strftime("%m-%d-%y") for index in (0, -1))
    print("%s: %d calls, %d lines, %d bytes, %s to %s, %d lines off the grid" % (
        args.output, plan.calls(), plan.records() + args.tail_separators, written,
        first_day, last_day, args.off_grid))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
