#!/usr/bin/env python3
"""Runs the XML benchmark and prints how much faster qorXMLParser's LoadFile is than each other parser.

Usage: ratios.py [path/to/xmlparser_bench] [extra benchmark arguments]
The default program is build/bin/xmlparser_bench of the checkout. The goal: at least 2x libxml2 SAX.

Every benchmark runs 12 times, the repetitions of all of them interleaved in random order so that a
busy machine slows every parser alike. Ratios are given of the medians and of the best runs (the
runs least disturbed by other work on the machine).
"""
import json
import os
import statistics
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
program = os.path.join(here, "..", "..", "..", "build", "bin", "xmlparser_bench")
args = sys.argv[1:]
if args and not args[0].startswith("-"):
    program = args.pop(0)

run = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=12",
                      "--benchmark_enable_random_interleaving=true"] + args,
                     check=True, capture_output=True, text=True)
runs = {}  # (benchmark, size) -> real times of the repetitions in microseconds
for entry in json.loads(run.stdout)["benchmarks"]:
    if entry.get("run_type") != "iteration":
        continue
    name, size = entry["run_name"].split("/")
    runs.setdefault((name, int(size)), []).append(entry["real_time"])

names = {name for name, _ in runs}
others = [name for name in ["Libxml2Sax", "Expat", "Pugixml"] if name in names]
extras = [name for name in ["QorLoadFileAndReadAll", "HandsetReadFile"] if name in names]
sizes = sorted({size for _, size in runs})
missed = False
for label, pick in (("median", statistics.median), ("best", min)):
    times = {key: pick(values) for key, values in runs.items()}
    print(f"{label} of 12 runs")
    print(f"{'size':>8}  {'qor us':>10}  " + "  ".join(f"{name + ' us':>14}  {'ratio':>6}" for name in others))
    for size in sizes:
        qor = times[("QorLoadFile", size)]
        row = f"{size // 1024:>6} K  {qor:>10.1f}  "
        for name in others:
            other = times[(name, size)]
            row += f"{other:>14.1f}  {other / qor:>5.2f}x  "
            if name == "Libxml2Sax" and other / qor < 2.0:
                missed = True
        print(row)
    print()
print("ratio = the other parser's time / qorXMLParser LoadFile time; goal >= 2.00x against Libxml2Sax:",
      "missed" if missed else "met")
if extras:
    times = {key: statistics.median(values) for key, values in runs.items()}
    print()
    print("qorXMLParser, medians: LoadFile and then every attribute read once (us) |"
          " the handset's file open and read within LoadFile (us)")
    for size in sizes:
        print(f"{size // 1024:>6} K  " + "  ".join(f"{times[(name, size)]:>12.1f}" for name in extras))
