#!/usr/bin/env python3
"""What each kind of thread brings: one scene converted with several thread budgets, on
1, 2, 4, 8 and all CPUs (taskset), interleaved, medians of the rounds.

    bench/threads.py BUDGET_BINARY TRELQUIN_BINARY SCENE... [--rounds N] [--cpus 1,2,4]
                     [--first-cpu K]

BUDGET_BINARY is bench/budget from a build with -DTRELQUIN_BUILD_BENCH=ON. For each CPU
count the budgets are: one thread; a writer thread (with its helpers); the read-ahead as
well; the body finders as well; the thread that keeps record chunks ready as well; and what
trelquin itself chooses there. The counts of writers and finders are what the program plans
for that many CPUs (`budget --plan`; on one CPU, where it plans no thread, those of two).
Prints a Markdown table of median wall seconds, the spread of the rounds in percent beside
each.
"""
import argparse
import os
import statistics
import subprocess
import time


def run(cmd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(cmd, stdout=null, check=True)
        return time.perf_counter() - start


def planned(budget, cpus):
    """READ_AHEAD, FINDERS, WRITERS and READY_CHUNKS that the program plans for `cpus`."""
    out = subprocess.run([budget, "--plan", str(cpus)], capture_output=True, text=True,
                         check=True).stdout
    return [int(w) for w in out.split()]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("budget")
    ap.add_argument("trelquin")
    ap.add_argument("scenes", nargs="+")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--cpus", default="1,2,4,8," + str(os.cpu_count()))
    ap.add_argument("--first-cpu", type=int, default=0, help="pin to CPUs from this one on")
    args = ap.parse_args()
    counts = sorted({int(c) for c in args.cpus.split(",") if int(c) <= os.cpu_count()})
    print("| scene | CPUs | one thread | + writer | + read-ahead | + finders | + ready chunks"
          " | trelquin |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for scene in args.scenes:
        for n in counts:
            first = min(args.first_cpu, os.cpu_count() - n)
            pin = ["taskset", "-c", "%d-%d" % (first, first + n - 1)]
            # The program's own plan for n CPUs; on one CPU, where it plans no thread, the
            # plan for two.
            _, finders, writers, _ = planned(args.budget, max(n, 2))
            full = [args.budget, "1", str(finders), str(writers), scene]
            configs = [
                [args.budget, "0", "0", "0", scene],
                [args.budget, "0", "0", str(writers), scene],
                [args.budget, "1", "0", str(writers), scene],
                full,
                full + ["0", "1"],
                [args.trelquin, scene],
            ]
            times = [[] for _ in configs]
            for c in configs:  # warm-up
                run(pin + c)
            for _ in range(args.rounds):
                for i, c in enumerate(configs):
                    times[i].append(run(pin + c))
            cells = []
            for t in times:
                m = statistics.median(t)
                spread = 100 * (max(t) - min(t)) / m
                cells.append("%.3f (%d%%)" % (m, spread))
            print("| %s | %d | %s |" % (os.path.basename(scene), n, " | ".join(cells)), flush=True)


if __name__ == "__main__":
    main()
