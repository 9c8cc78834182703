#!/usr/bin/env python3
"""Runs commands alternately and reports each one's median wall time and peak memory.

    measure.py RUNS NAME -- CMD... ;; NAME -- CMD... ;; ...

Prints one line per command: NAME, median seconds, peak resident memory in MB.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd):
    start = time.perf_counter()
    # Not /dev/null: GNU grep notices it and stops at the first match.
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(cmd, stdout=out)
        _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):  # grep -c exits 1 when it counts nothing
        sys.exit(f"{cmd[0]} failed with status {status}")
    return elapsed, usage.ru_maxrss / 1024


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
