#!/usr/bin/env python3
"""Runs the PNG benchmark and prints how qorLoadImageFromFile's time compares with plain libpng's.

Usage: ratios.py [path/to/image_bench] [extra benchmark arguments]
The default program is build/bin/image_bench of the checkout. The goal: at most 1.20x plain libpng
at every size.
"""
import json
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
program = os.path.join(here, "..", "..", "..", "build", "bin", "image_bench")
args = sys.argv[1:]
if args and not args[0].startswith("-"):
    program = args.pop(0)

# Repetitions run interleaved in random order, so that a busy machine slows both alike.
run = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=20",
                      "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"] + args,
                     check=True, capture_output=True, text=True)
report = json.loads(run.stdout)
times = {}  # (benchmark, size index) -> median CPU time in microseconds
for entry in report["benchmarks"]:
    if entry.get("aggregate_name") != "median":
        continue
    name, size = entry["run_name"].split("/")
    # CPU time: on a shared machine the wall clock also counts the time others had the core.
    times[(name, int(size.split(":")[1]))] = entry["cpu_time"]
context = report.get("context", {})

print(f"{'size':>9}  {'qorImage us':>12}  {'libpng us':>10}  {'ratio':>6}")
missed = False
for index in sorted({size for _, size in times}):
    qor = times[("QorLoadImageFromFile", index)]
    plain = times[("PlainLibpng", index)]
    ratio = qor / plain
    missed = missed or ratio > 1.2
    print(f"{context.get(f'size/{index}', str(index)):>9}  {qor:>12.1f}  {plain:>10.1f}  {ratio:>5.2f}x")
print("ratio = qorLoadImageFromFile CPU time / plain libpng CPU time (medians); goal <= 1.20x:",
      "missed" if missed else "met")
