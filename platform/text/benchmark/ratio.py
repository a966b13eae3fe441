#!/usr/bin/env python3
"""Runs the text benchmark and prints the cached draw's time against FreeType rendering afresh.

Usage: ratio.py [path/to/text_benchmark] [extra benchmark arguments]
The default program is build/bin/text_benchmark of the checkout. The goal: the cached DrawTextW of
a short line takes at most 0.1x the time of rendering its characters with FT_Load_Char each time.
"""
import json
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
program = os.path.join(here, "..", "..", "..", "build", "bin", "text_benchmark")
args = sys.argv[1:]
if args and not args[0].startswith("-"):
    program = args.pop(0)

# Repetitions run interleaved in random order, so that a busy machine slows every case alike.
run = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=10",
                      "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"] + args,
                     check=True, capture_output=True, text=True)
times = {}  # name -> median real time in nanoseconds
for entry in json.loads(run.stdout)["benchmarks"]:
    if entry.get("aggregate_name") == "median":
        times[entry["run_name"]] = entry["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[entry["time_unit"]]

uncached = times["BM_UncachedFreeTypeRender"]
print(f"{'case':<28} {'ns':>10} {'ratio':>7}")
for name in ["BM_CachedDrawText", "BM_CachedExtTextOut", "BM_CachedDrawTextClippedAway", "BM_UncachedFreeTypeRender"]:
    print(f"{name:<28} {times[name]:>10.0f} {times[name] / uncached:>6.3f}x")
ratio = times["BM_CachedDrawText"] / uncached
print(f"cached DrawTextW / uncached FreeType render = {ratio:.3f}x; goal <= 0.100x:", "met" if ratio <= 0.1 else "missed")
own = times["BM_CachedDrawTextClippedAway"] / uncached
print(f"of which layout and glyph look-ups (nothing blended) = {own:.3f}x; the rest is the DC's coverage blend")

