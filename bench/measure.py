#!/usr/bin/env python3
"""Runs commands alternately and reports each one's median wall time and peak memory.

    measure.py RUNS NAME -- CMD... ;; NAME -- CMD... ;; ...

Prints one line per command: NAME, median seconds, peak resident memory in MB. Needs GNU time (/usr/bin/time,
Debian package "time") for the peak memory of the command alone.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd):
    # Output to a file, not /dev/null: GNU grep notices /dev/null and stops at the first match.
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile(mode="r") as peak:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak.name, *cmd], stdout=out)
        elapsed = time.perf_counter() - start
        if status not in (0, 1):  # grep -c exits 1 when it counts nothing
            sys.exit(f"{cmd[0]} failed with status {status}")
        return elapsed, int(peak.read().split()[-1]) / 1024


def main():
    runs = int(sys.argv[1])
    commands = []
    for part in " ".join(sys.argv[2:]).split(" ;; "):
        name, cmd = part.split(" -- ", 1)
        commands.append((name, cmd.split()))
    times = {name: [] for name, _ in commands}
    peak = {name: 0.0 for name, _ in commands}
    for _ in range(runs):
        for name, cmd in commands:
            elapsed, rss = run(cmd)
            times[name].append(elapsed)
            peak[name] = max(peak[name], rss)
    for name, _ in commands:
        print(f"{name} {statistics.median(times[name]):.3f} {peak[name]:.1f}")


main()
