#!/usr/bin/env python3
"""Runs gdi_benchmark (or reads its JSON output) and prints each hot path against its anchor.

    ratios.py <build>/bin/gdi_benchmark [benchmark options...]
    ratios.py results.json

Speed is the anchor's time over ours: above 1 we are faster. Each line shows the goal it is held to.
"""
import json
import subprocess
import sys

# (ours, anchor, goal as the least speed ratio)
PAIRS = [
    ("BM_BitBlt565Frame", "BM_Memcpy565Frame", 1 / 1.25),
    ("BM_FillRect565Frame", "BM_VectorFill565Frame", 0.8),
    ("BM_BitBlt8888To565Frame", "BM_PixmanSrc8888To565Frame", 1.0),
    ("BM_BitBlt8888To565Rects", "BM_PixmanSrc8888To565Rects", 1.0),
    ("BM_AlphaBlendOver565Frame", "BM_PixmanOver565Frame", 1.0),
    ("BM_AlphaBlendOver565Rects", "BM_PixmanOver565Rects", 1.0),
]


def load(argv):
    if argv[0].endswith(".json"):
        with open(argv[0]) as f:
            return json.load(f)
    # Medians of several runs in random order: the machine may be busy with other work.
    options = ["--benchmark_format=json", "--benchmark_repetitions=8", "--benchmark_enable_random_interleaving=true",
               "--benchmark_report_aggregates_only=true"]
    out = subprocess.run([argv[0]] + options + argv[1:], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def main(argv):
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    data = load(argv)
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        times[b["run_name"] if "run_name" in b else b["name"]] = b["real_time"]
    context = data.get("context", {})
    print(f"host: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz, library built {context.get('library_build_type', '?')}")
    print(f"{'ours':28} {'anchor':28} {'ours':>10} {'anchor':>10} {'speed':>7} {'goal':>6}")
    failed = 0
    for ours, anchor, goal in PAIRS:
        if ours not in times or anchor not in times:
            print(f"{ours:28} {anchor:28} {'missing':>10}")
            failed += 1
            continue
        speed = times[anchor] / times[ours]
        met = speed >= goal
        failed += not met
        print(f"{ours:28} {anchor:28} {times[ours]:10.1f} {times[anchor]:10.1f} {speed:7.2f} {goal:6.2f}"
              f" {'met' if met else 'MISSED'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
