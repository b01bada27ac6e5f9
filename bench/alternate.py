#!/usr/bin/env python3
"""Runs the project and its anchor alternating in one loop and compares them.

  alternate.py --rounds N --name ROW --target T --lower-is-better \
      --project 'shell command' --anchor 'shell command' [--setup 'cmd'] [--anchor-wait F]

Each round runs --setup (not timed), then the project's command, then --setup
again and the anchor's command (the order swaps every round so neither side
always runs on a warmer machine). Wall time and the CPU time of the child
processes (user + system) are taken for every run. Prints every round, the
medians, the ratio project / anchor of the median wall times (and of the
CPU times), the target and the load average before and after. The anchor
must not be the bottleneck of its own figure: when an anchor that should
keep a CPU busy waits a larger share of its wall time than the project does,
by more than --anchor-wait (a fraction), the row says so and exits 2. Exits
1 when the target is missed, 0 when it is met.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time


def run(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    p = subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        sys.exit(f"command failed ({p.returncode}): {cmd}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--name", required=True)
    a.add_argument("--project", required=True)
    a.add_argument("--anchor", required=True)
    a.add_argument("--setup", default="")
    a.add_argument("--rounds", type=int, default=5)
    a.add_argument("--target", type=float, required=True)
    a.add_argument("--anchor-wait", type=float, default=None)
    args = a.parse_args()

    load_before = loadavg()
    ours, theirs = [], []
    for r in range(args.rounds):
        order = [("project", args.project, ours), ("anchor", args.anchor, theirs)]
        if r % 2:
            order.reverse()
        for label, cmd, into in order:
            if args.setup:
                subprocess.run(args.setup, shell=True, check=True, stdout=subprocess.DEVNULL)
            wall, cpu = run(cmd)
            into.append((wall, cpu))
            print(f"{args.name}: round {r + 1} {label:7s} wall {wall:8.3f} s  cpu {cpu:8.3f} s", flush=True)
    load_after = loadavg()

    def med(xs, i):
        return statistics.median(x[i] for x in xs)

    ow, oc, tw, tc = med(ours, 0), med(ours, 1), med(theirs, 0), med(theirs, 1)
    ratio = ow / tw
    met = ratio <= args.target
    print(f"{args.name}: median project {ow:.3f} s (cpu {oc:.3f}), anchor {tw:.3f} s (cpu {tc:.3f}), "
          f"ratio {ratio:.2f}x the time, target <= {args.target}x: {'met' if met else 'MISSED'}; "
          f"load average {load_before} -> {load_after}")
    print(f"{args.name}: ratio of the median CPU times {oc / tc:.2f}x")
    if args.anchor_wait is not None and tw > 0 and ow > 0:
        # On a shared machine both sides wait for a CPU; the anchor is the
        # bottleneck of its own figure when it waits much more than the
        # project does. A project running several threads uses more CPU
        # time than wall time: it did not wait at all, which counts as 0.
        anchor_wait, project_wait = (tw - tc) / tw, max(0.0, (ow - oc) / ow)
        if anchor_wait - project_wait > args.anchor_wait:
            print(f"{args.name}: the anchor waited {100 * anchor_wait:.0f}% of its wall time against "
                  f"{100 * project_wait:.0f}% for the project (allowed {100 * args.anchor_wait:.0f} points "
                  f"more): its figure measures waiting, not work")
            sys.exit(2)
    sys.exit(0 if met else 1)


main()
