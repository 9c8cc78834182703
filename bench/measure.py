#!/usr/bin/env python3
"""Runs commands alternately and reports each one's median wall time and peak memory.

    measure.py [--fresh PARENT] RUNS NAME -- CMD... ;; NAME -- CMD... ;; ...

Prints one line per command: NAME, median seconds, peak resident memory in MB, median processor seconds (user and
system time together: on a loaded machine a fairer figure than the wall time). Needs GNU time (/usr/bin/time, Debian
package "time") for the peak memory and processor time of the command alone.

With --fresh, each run of each command gets a new empty folder under PARENT, made before the timing starts, and an
argument that begins with "@" has the "@" replaced by that folder: a command that writes files then never pays for
the kernel freeing the files of the run before, which the new ones would replace. The folder is made here, outside
the timing, so that no shell or other program that makes it is timed with the command.
"""
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd, fresh_parent):
    if fresh_parent is not None:
        folder = tempfile.mkdtemp(prefix="run.", dir=fresh_parent)
        cmd = [folder + arg[1:] if arg.startswith("@") else arg for arg in cmd]
    # Output to a file, not /dev/null: GNU grep notices /dev/null and stops at the first match. Standard error goes
    # to a file too, so that the notes a command writes on every run do not bury the table; it is shown on failure.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile(mode="w+") as err, \
            tempfile.NamedTemporaryFile(mode="r") as peak:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M %U %S", "-o", peak.name, *cmd], stdout=out, stderr=err)
        elapsed = time.perf_counter() - start
        if status not in (0, 1):  # grep -c exits 1 when it counts nothing
            err.seek(0)
            sys.exit(f"{cmd[0]} failed with status {status}: {err.read()[-2000:]}")
        rss, user, system = peak.read().split()[-3:]
        return elapsed, int(rss) / 1024, float(user) + float(system)


def main():
    args = sys.argv[1:]
    fresh_parent = None
    if args[0] == "--fresh":
        fresh_parent = args[1]
        args = args[2:]
    runs = int(args[0])
    commands = []
    for part in " ".join(args[1:]).split(" ;; "):
        name, cmd = part.split(" -- ", 1)
        commands.append((name, cmd.split()))
    times = {name: [] for name, _ in commands}
    cpu = {name: [] for name, _ in commands}
    peak = {name: 0.0 for name, _ in commands}
    for _ in range(runs):
        for name, cmd in commands:
            elapsed, rss, used = run(cmd, fresh_parent)
            times[name].append(elapsed)
            cpu[name].append(used)
            peak[name] = max(peak[name], rss)
    for name, _ in commands:
        print(f"{name} {statistics.median(times[name]):.3f} {peak[name]:.1f} {statistics.median(cpu[name]):.2f}")


main()
