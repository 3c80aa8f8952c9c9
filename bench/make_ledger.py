#!/usr/bin/env python3
"""Writes a large ledger for the benchmark.

The ledger holds ordinary client records, three lines each, and three
records of the client "Target" (the one the benchmark removes or pays):
the first record, one in the middle and the last one. With --huge-line, one
record has a name line of that many bytes, a quarter of the way in; its name
starts with "Target", so only a full comparison tells it from the key.

    python3 bench/make_ledger.py Clients.txt 1000000
    python3 bench/make_ledger.py Clients.txt 100000 --huge-line 268435456
"""

import argparse
import sys

TARGET = "Target"
# The amounts of Target's three records, first to last. A payment reads the
# last one.
TARGET_AMOUNTS = ("100", "250.5", "75")

# A few name shapes, so that line lengths vary as in a real ledger. Some
# are as long as "Name: Target" and share its start, so a scan cannot tell
# them apart by length or by first byte; the near misses differ from it in
# one letter, a different one from record to record, so that whichever of
# its bytes a search compares first, some of them have those bytes too.
NAME_SHAPES = (
    "Client {0:07d}",
    "Corner Shop {0}",
    "Tar{0:03d}",
    "J. Smith & Sons, branch {0}",
    "Tbrget",
    None,  # a near miss
)
LETTERS = "abcdefghijklmnopqrstuvwxyz"

CHUNK = 100_000  # records formatted and written at a time
MIB = 1 << 20


def amount(i):
    """A debt as "A" writes it (printf's %g), or as a payment does (%.2f)."""
    cents = (i * 7919) % 10_000_000 - 1_000_000
    if i % 3 == 0:
        return "%.2f" % (cents / 100)
    return "%g" % (cents / 100)


def record(name, amount_text):
    return "Name: %s\n$ %s in debt.\n\n" % (name, amount_text)


def near_miss(i):
    """"Target" with one letter after the first changed: which one, and to
    what, varies with `i`."""
    turn = i // len(NAME_SHAPES)
    at = 1 + turn % (len(TARGET) - 1)
    letter = LETTERS[turn * 7 % len(LETTERS)]
    if letter == TARGET[at]:
        letter = LETTERS[(turn * 7 + 1) % len(LETTERS)]
    return TARGET[:at] + letter + TARGET[at + 1:]


def ordinary(i):
    shape = NAME_SHAPES[i % len(NAME_SHAPES)]
    name = near_miss(i) if shape is None else shape.format(i)
    return record(name, amount(i))


def huge_record(size):
    """The pieces of a record whose name line, "Name: " included, is `size`
    bytes long."""
    yield b"Name: " + TARGET.encode()
    piece = b"x" * MIB
    left = size - len("Name: ") - len(TARGET)
    while left > 0:
        yield piece[:left]
        left -= len(piece)
    yield b"\n$ 1 in debt.\n\n"


def ledger(records, huge_line=0, with_target=True):
    """The ledger's bytes, in pieces: `records` records in all (Target's
    three included; with_target=False leaves them out, as a removal does)."""
    if records < 3:
        raise ValueError("a ledger needs room for Target's three records")
    middle, last = records // 2, records - 1
    huge_at = records // 4 if huge_line else -1
    targets = {0: TARGET_AMOUNTS[0], middle: TARGET_AMOUNTS[1],
               last: TARGET_AMOUNTS[2]}
    for start in range(0, records, CHUNK):
        parts = []
        for i in range(start, min(start + CHUNK, records)):
            if i in targets:
                if with_target:
                    parts.append(record(TARGET, targets[i]))
            elif i == huge_at:
                yield "".join(parts).encode()
                parts = []
                yield from huge_record(huge_line)
            else:
                parts.append(ordinary(i))
        yield "".join(parts).encode()


def write_ledger(path, records, huge_line=0):
    with open(path, "wb") as out:
        for piece in ledger(records, huge_line):
            out.write(piece)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("records", type=int)
    parser.add_argument("--huge-line", type=int, default=0,
                        help="bytes in one name line (0: none)")
    args = parser.parse_args()
    write_ledger(args.path, args.records, args.huge_line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
