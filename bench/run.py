#!/usr/bin/env python3
"""Times whole runs of clients against peers on large ledgers.

    python3 bench/run.py build-release/clients      (what `make bench` runs)

For each ledger (about one million records, about eight million, and one
with a 256 MiB name line) it times, in the ledger's folder:

  listing  printf 'B\\nexit\\n' | clients > /dev/null
           against  cat Clients.txt > /dev/null
  removal  printf 'D\\nD\\nTarget\\nexit\\n' | clients
           against  the durable rewrite floor, a plain copy made durable:
                    cat Clients.txt > temp.txt && sync temp.txt &&
                    mv temp.txt Clients.txt
           and      the same filter-copy in awk, made durable the same way
  payment  printf 'P\\nTarget\\n1\\nexit\\n' | clients
           against  the durable rewrite floor

Each run of a command that changes the ledger starts from the ledger as a
hard link of a kept copy, written and synced once (hyperfine's --prepare,
not timed): the run then replaces a name, and the old ledger's blocks stay
in use by the kept copy, so that neither the program nor its peer pays,
inside the timed region, for freeing what the system would free for any
writer. Each run's own writes are synced before the next starts. With
--sole-copy the rewrites are timed a second time the way a ledger is
usually replaced, its only copy restored before each run, and those
figures are shown beside the others (not judged). A sync costs a lot and
varies a lot from run to run, so the commands of a ledger are timed in
several rounds, in turn, and the medians are compared. Peak memory is each
program command's maximum resident set, from /usr/bin/time (or wait4 when
that is missing).

With --xfs-dir, a folder on an XFS mount (reflink on, as mkfs.xfs makes
it today), the 8M-record ledger is also timed there, with a record of
"Middle" half way and one of "Late" at the end, in its last MiB:

  late payment    printf 'P\nLate\n1\nexit\n' | clients
  late removal    printf 'D\nD\nLate\nexit\n' | clients
  middle removal  printf 'D\nD\nMiddle\nexit\n' | clients

each against the durable rewrite floor on the same mount, where cat's copy
is a clone. There a rewrite clones the front it leaves unchanged and
copies only the rest: what remains of a late client's is the search for
its records, about a listing's time. The mount is made beforehand (by
root: a loop-mounted image does), so that the benchmark needs no root.

Timing goes through hyperfine when it is installed (Debian: apt-get install
hyperfine), otherwise through a plain loop here.
"""

import argparse
import hashlib
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The generator sits beside this script; no bytecode is left in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_ledger  # noqa: E402

MIB = 1 << 20
MEMORY_LIMIT_KIB = 16 * 1024

# The ledgers: a label, how many records, the one long name line's size,
# and how often to time the commands: rounds of runs for the listing and
# for the commands that rewrite the ledger. The sizes are chosen so that the
# whole benchmark takes five minutes or so on a two-core machine. awk is left
# out on the long line, which takes it minutes.
LEDGERS = {
    "1m": dict(label="1M records", records=1_000_000, huge=0,
               listing=(6, 10), rewrite=(6, 3), awk=True),
    "8m": dict(label="8M records", records=8_000_000, huge=0,
               listing=(10, 5), rewrite=(10, 2), awk=True),
    "huge": dict(label="256 MiB line", records=100_000, huge=256 * MIB,
                 listing=(6, 5), rewrite=(6, 2), awk=False),
}
# The ratios are judged on this ledger; memory on every one.
JUDGED = "8m"
# The key of its results on the XFS mount.
XFS = "xfs:"

INPUT = {
    "listing": "B\nexit\n",
    "removal": "D\nD\nTarget\nexit\n",
    "payment": "P\nTarget\n1\nexit\n",
}
# On the XFS mount (--xfs-dir).
XFS_INPUT = {
    "late payment": "P\nLate\n1\nexit\n",
    "late removal": "D\nD\nLate\nexit\n",
    "middle removal": "D\nD\nMiddle\nexit\n",
}
ALL_INPUT = {**INPUT, **XFS_INPUT}

AWK_FILTER = ('skip > 0 { skip--; next } '
              '$0 == "Name: Target" { skip = 2; next } '
              '{ print }')
FLOOR = "cat Clients.txt > temp.txt && sync temp.txt && mv temp.txt Clients.txt"
AWK = ("awk %s Clients.txt > temp.txt && sync temp.txt && "
       "mv temp.txt Clients.txt" % shlex.quote(AWK_FILTER))
CAT = "cat Clients.txt > /dev/null"
# Where the floor is a clone (XFS), a change that must find every record
# of a client costs at least one read of the ledger besides: the limit.
READ_AND_FLOOR = CAT + " && " + FLOOR

# (command, peer, the program's median over the peer's at most, on JUDGED)
TARGETS = [
    ("listing", "cat", 1.15),
    ("removal", "floor", 1.0),
    ("removal", "awk", 0.5),
    ("payment", "floor", 1.25),
]
# The same on the XFS mount; a removal half way is shown, not judged: it
# copies half the ledger, which no peer does.
XFS_TARGETS = [
    ("late payment", "read+floor", 1.3),
    ("late removal", "read+floor", 1.3),
    ("late payment", "floor", None),
    ("late removal", "floor", None),
    ("middle removal", "floor", None),
]
# The prefix of the rewrites' names when timed on a sole copy.
SOLE = "sole copy: "
PEER_LABELS = {
    "cat": "cat to /dev/null",
    "floor": "durable rewrite floor",
    "read+floor": "one read, then the floor",
    "awk": "awk filter-copy, durable",
}


def say(text):
    print(text, file=sys.stderr, flush=True)


def program_command(clients, command):
    """The shell command for one program run; it fails unless the program
    ends through "exit", with status 255."""
    printf = "printf %s" % shlex.quote(ALL_INPUT[command].replace("\n", "\\n"))
    return "%s | %s > /dev/null; [ $? -eq 255 ]" % (printf, shlex.quote(clients))


# ---------------------------------------------------------------- timing


def time_with_hyperfine(commands, prepare, runs, folder):
    """Times each of `commands` `runs` times; returns a list of times each."""
    report = os.path.join(folder, "hyperfine.json")
    argv = ["hyperfine", "--style", "none", "--runs", str(runs),
            "--export-json", report]
    if prepare:
        argv += ["--prepare", prepare]
    # Its warnings (runs shorter than 5 ms, a slow first run) are expected
    # here; what it says is shown only when it fails.
    run = subprocess.run(argv + commands, cwd=folder, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit("hyperfine failed:\n" + run.stderr)
    with open(report) as f:
        results = json.load(f)["results"]
    os.unlink(report)
    return [r["times"] for r in results]


def time_with_loop(commands, prepare, runs, folder):
    """The same as time_with_hyperfine, for a machine without it."""
    times = []
    for command in commands:
        taken = []
        for _ in range(runs):
            if prepare:
                subprocess.run(["sh", "-c", prepare], cwd=folder, check=True)
            start = time.perf_counter()
            subprocess.run(["sh", "-c", command], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL)
            taken.append(time.perf_counter() - start)
        times.append(taken)
    return times


def time_in_rounds(names, commands, prepare, rounds, runs, folder, timer):
    """Times the commands in `rounds` rounds, turning their order each
    round, so that slow drift on the machine falls on all of them alike.
    Returns every time taken, by name."""
    taken = {name: [] for name in names}
    for r in range(rounds):
        turn = r % len(names)
        order = list(range(turn, len(names))) + list(range(turn))
        times = timer([commands[i] for i in order], prepare, runs, folder)
        for i, t in zip(order, times):
            taken[names[i]].extend(t)
    return taken


# ---------------------------------------------------------------- memory


def peak_memory_kib(clients, command, folder):
    """Runs the program once with the command's input; returns its peak
    resident memory in KiB."""
    stdin = ALL_INPUT[command].encode()
    if os.access("/usr/bin/time", os.X_OK):
        out = os.path.join(folder, "time.out")
        run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, clients],
                             input=stdin, cwd=folder,
                             stdout=subprocess.DEVNULL)
        with open(out) as f:
            kib = int(f.read().split()[-1])
        os.unlink(out)
        status = run.returncode
    else:
        child = subprocess.Popen([clients], stdin=subprocess.PIPE, cwd=folder,
                                 stdout=subprocess.DEVNULL)
        child.stdin.write(stdin)
        child.stdin.close()
        _, wait_status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(wait_status)
        status, kib = child.returncode, usage.ru_maxrss
    if status != 255:
        sys.exit("clients ended with status %d on %r" % (status, command))
    return kib


# ---------------------------------------------------------------- checks


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(MIB):
            h.update(block)
    return h.hexdigest()


def restore(pristine, folder):
    shutil.copyfile(pristine, os.path.join(folder, "Clients.txt"))


def measure_memory_and_check(clients, shape, pristine, folder):
    """Runs each program command once under a memory meter, and checks that
    the removal leaves the ledger without Target's records, and the payment
    that plus Target's new record. Returns the peak memory by command."""
    h = hashlib.sha256()
    for piece in make_ledger.ledger(shape["records"], shape["huge"],
                                    with_target=False):
        h.update(piece)
    want = {"listing": None, "removal": h.hexdigest()}
    # The payment takes 1 from the last amount, 75.
    h.update(make_ledger.record("Target", "74.00").encode())
    want["payment"] = h.hexdigest()
    memory = {}
    for command in INPUT:
        restore(pristine, folder)
        memory[command] = peak_memory_kib(clients, command, folder)
        ledger = os.path.join(folder, "Clients.txt")
        if want[command] and file_digest(ledger) != want[command]:
            sys.exit("clients left a wrong ledger after the %s" % command)
    return memory


# ---------------------------------------------------------------- a ledger


def bench_ledger(key, clients, folder, timer, sole_copy):
    shape = LEDGERS[key]
    label = shape["label"]
    pristine = os.path.join(folder, "pristine.txt")
    say("%s: writing the ledger" % label)
    make_ledger.write_ledger(pristine, shape["records"], shape["huge"])
    size = os.path.getsize(pristine)

    say("%s (%d MiB): checking results and peak memory" % (label, size // MIB))
    memory = measure_memory_and_check(clients, shape, pristine, folder)

    say("%s: timing the listing, %d rounds of %d runs"
        % ((label,) + shape["listing"]))
    os.link(pristine, os.path.join(folder, "Clients.txt.link"))
    os.replace(os.path.join(folder, "Clients.txt.link"),
               os.path.join(folder, "Clients.txt"))
    taken = time_in_rounds(
        ["listing", "cat"], [program_command(clients, "listing"), CAT],
        None, *shape["listing"], folder, timer)

    say("%s: timing removal and payment, %d rounds of %d runs"
        % ((label,) + shape["rewrite"]))
    names = ["removal", "payment", "floor"]
    commands = [program_command(clients, "removal"),
                program_command(clients, "payment"), FLOOR]
    if shape["awk"]:
        names.append("awk")
        commands.append(AWK)
    # The kept copy, made durable once; each run gets a fresh link to it.
    subprocess.run(["sync", pristine], check=True)
    prepare = ("rm -f Clients.txt temp.txt && ln %s Clients.txt && sync"
               % shlex.quote(pristine))
    taken.update(time_in_rounds(names, commands, prepare, *shape["rewrite"],
                                folder, timer))
    if sole_copy:
        say("%s: timing them again, each on a sole copy" % label)
        prepare = ("cp %s Clients.txt && rm -f temp.txt && sync"
                   % shlex.quote(pristine))
        sole = time_in_rounds(names, commands, prepare, *shape["rewrite"],
                              folder, timer)
        taken.update({SOLE + name: t for name, t in sole.items()})

    for name in ("pristine.txt", "Clients.txt", "temp.txt"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            os.unlink(path)
    medians = {name: statistics.median(t) for name, t in taken.items()}
    runs = {name: len(t) for name, t in taken.items()}
    return {"label": label, "size": size, "medians": medians, "runs": runs,
            "memory": memory}


def write_xfs_ledger(pristine, path):
    """Copies `pristine` to `path` with a record of "Middle" at the first
    record's end past half way (or at the end, where no record ends in the
    same MiB) and one of "Late" at the end. Returns the digests that the
    late and the middle removals leave."""
    middle = make_ledger.record("Middle", "10").encode()
    late = make_ledger.record("Late", "20").encode()
    half = os.path.getsize(pristine) // 2
    without_middle, without_late = hashlib.sha256(), hashlib.sha256()
    written, inserted = 0, False
    with open(pristine, "rb") as src, open(path, "wb") as out:
        while chunk := src.read(MIB):
            if not inserted and written + len(chunk) > half:
                cut = chunk.find(b"\n\n", max(0, half - written))
                if cut >= 0:
                    head, chunk = chunk[:cut + 2], chunk[cut + 2:]
                    for data in (head, middle):
                        out.write(data)
                        without_late.update(data)
                    without_middle.update(head)
                    inserted = True
            out.write(chunk)
            without_late.update(chunk)
            without_middle.update(chunk)
            written += len(chunk)
        if not inserted:
            out.write(middle)
            without_late.update(middle)
        out.write(late)
        without_middle.update(late)
    return {"late removal": without_late.hexdigest(),
            "middle removal": without_middle.hexdigest()}


def bench_xfs(key, clients, folder, timer):
    """Times the late and middle rewrites on the XFS mount's `folder`."""
    shape = LEDGERS[key]
    label = shape["label"] + ", XFS"
    plain = os.path.join(folder, "plain.txt")
    pristine = os.path.join(folder, "pristine.txt")
    say("%s: writing the ledger" % label)
    make_ledger.write_ledger(plain, shape["records"], shape["huge"])
    want = write_xfs_ledger(plain, pristine)
    os.unlink(plain)
    size = os.path.getsize(pristine)

    say("%s (%d MiB): checking results and peak memory" % (label, size // MIB))
    memory = {}
    for command in XFS_INPUT:
        restore(pristine, folder)
        memory[command] = peak_memory_kib(clients, command, folder)
        ledger = os.path.join(folder, "Clients.txt")
        if command in want and file_digest(ledger) != want[command]:
            sys.exit("clients left a wrong ledger after the %s" % command)

    say("%s: timing the rewrites, %d rounds of %d runs"
        % ((label,) + shape["rewrite"]))
    names = list(XFS_INPUT) + ["floor", "read+floor"]
    commands = ([program_command(clients, n) for n in XFS_INPUT] +
                [FLOOR, READ_AND_FLOOR])
    subprocess.run(["sync", pristine], check=True)
    prepare = ("rm -f Clients.txt temp.txt && ln %s Clients.txt && sync"
               % shlex.quote(pristine))
    taken = time_in_rounds(names, commands, prepare, *shape["rewrite"],
                           folder, timer)
    for name in ("pristine.txt", "Clients.txt", "temp.txt"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            os.unlink(path)
    return {"label": label, "size": size, "xfs": True,
            "medians": {n: statistics.median(t) for n, t in taken.items()},
            "runs": {n: len(t) for n, t in taken.items()}, "memory": memory}


# ---------------------------------------------------------------- report


def seconds(t):
    return "%.1f ms" % (t * 1000) if t < 1 else "%.2f s" % t


def mebibytes(kib):
    return "%.1f MiB" % (kib / 1024)


def table(results):
    rows = [
        "| ledger | command | program median | peer | peer median | ratio "
        "| target | met | peak memory | < 16 MiB |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    verdicts = []
    for key, result in results.items():
        m = result["medians"]
        targets = XFS_TARGETS if result.get("xfs") else TARGETS
        for prefix in ("", SOLE):
            for command, peer, limit in targets:
                if prefix + command not in m or prefix + peer not in m:
                    continue
                ratio = m[prefix + command] / m[prefix + peer]
                memory = result["memory"][command]
                memory_met = memory < MEMORY_LIMIT_KIB
                verdicts.append(memory_met)
                if limit is not None and key in (JUDGED, XFS + JUDGED) \
                        and not prefix:
                    target = "<= %gx" % limit
                    met = ratio <= limit
                    verdicts.append(met)
                    met = "yes" if met else "**no**"
                else:
                    target = met = ""
                rows.append(
                    "| %s | %s | %s | %s | %s | %.2f | %s | %s | %s | %s |" % (
                        result["label"], prefix + command,
                        seconds(m[prefix + command]), PEER_LABELS[peer],
                        seconds(m[prefix + peer]), ratio, target, met,
                        mebibytes(memory), "yes" if memory_met else "**no**"))
    return "\n".join(rows), all(verdicts)


def machine():
    os_name = platform.system()
    try:
        with open("/etc/os-release") as f:
            fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        os_name = fields.get("PRETTY_NAME", os_name).strip('"')
    except OSError:
        pass
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    return "%d cores, %.0f GiB, %s" % (os.cpu_count(), memory / (1 << 30), os_name)


def main():
    parser = argparse.ArgumentParser(
        description="Times clients against peers on large ledgers.")
    parser.add_argument("clients", help="the program to time (a release build)")
    parser.add_argument("--ledgers", default="1m,8m,huge",
                        help="which ledgers, of: " + ",".join(LEDGERS))
    parser.add_argument("--sole-copy", action="store_true",
                        help="also time the rewrites on a sole copy of the "
                             "ledger, restored before each run")
    parser.add_argument("--xfs-dir", default=None,
                        help="a folder on an XFS mount, to time the %s "
                             "ledger's rewrites there too (or the last "
                             "ledger's, without it)" % JUDGED)
    parser.add_argument("--dir", default=None,
                        help="where to make the temporary folder "
                             "(default: $TMPDIR or /tmp)")
    args = parser.parse_args()

    clients = os.path.abspath(args.clients)
    keys = args.ledgers.split(",")
    for key in keys:
        if key not in LEDGERS:
            parser.error("no ledger %r" % key)
    if shutil.which("awk") is None:
        sys.exit("awk is missing: apt-get install mawk")
    if shutil.which("hyperfine"):
        timer = time_with_hyperfine
    else:
        say("hyperfine is missing (apt-get install hyperfine); "
            "timing with a plain loop instead")
        timer = time_with_loop
    if not os.access("/usr/bin/time", os.X_OK):
        say("/usr/bin/time is missing (apt-get install time); "
            "measuring memory with wait4 instead")

    folder = tempfile.mkdtemp(prefix="clients-bench-", dir=args.dir)
    try:
        # The pristine copy, the ledger and the scratch file of the largest.
        need = 3.3 * max(LEDGERS[k]["records"] * 44 + LEDGERS[k]["huge"]
                         for k in keys)
        free = shutil.disk_usage(folder).free
        if free < need:
            sys.exit("%s has %.1f GiB free; the benchmark needs %.1f GiB "
                     "(choose another place with --dir)"
                     % (folder, free / (1 << 30), need / (1 << 30)))
        started = time.monotonic()
        results = {key: bench_ledger(key, clients, folder, timer, args.sole_copy)
                   for key in keys}
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if args.xfs_dir:
        # The judged ledger, or the last one asked for.
        key = JUDGED if JUDGED in keys else keys[-1]
        folder = tempfile.mkdtemp(prefix="clients-bench-", dir=args.xfs_dir)
        try:
            results[XFS + key] = bench_xfs(key, clients, folder, timer)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    text, all_met = table(results)
    print()
    print("Medians of whole runs; ratio = program / peer. Rewrites start from "
          "a hard link of a kept copy%s. Targets judged on the %s ledger; peak "
          "memory on every one." % (
              " (\"sole copy\": from a restored sole copy)" if args.sole_copy
              else "", LEDGERS[JUDGED]["label"]))
    print("Machine: %s; %s." % (machine(), "hyperfine" if timer is
                                 time_with_hyperfine else "plain timing loop"))
    print()
    print(text)
    print()
    for result in results.values():
        print("%s: %d MiB; %s" % (result["label"], result["size"] // MIB, ", ".join(
            "%s %d runs" % (n, c) for n, c in result["runs"].items())))
    if JUDGED not in results:
        print("The ratios are judged on the %s ledger only, which was not run."
              % LEDGERS[JUDGED]["label"])
    print("All targets met." if all_met else "Some targets are NOT met.")
    say("took %.0f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
