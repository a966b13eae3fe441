#!/usr/bin/env python3
"""Runs shell_base_drawing_benchmark (or reads its JSON output) and prints the shell's 16-bit
fills, blends and masked composites against the pixman operations that do the same work.

    ratio.py <build>/bin/shell_base_drawing_benchmark [benchmark options...]
    ratio.py results.json

Speed is pixman's time over ours: above 1 we are faster. Each line shows the goal it is held to.
"""
import json
import subprocess
import sys

# (ours, pixman, goal as the least speed ratio)
PAIRS = [
    ("BM_Fill565Rect", "BM_PixmanFill565", 0.8),
    ("BM_Blend565Rect", "BM_PixmanConstAlpha565", 1.0),
    ("BM_BlendMasked565", "BM_PixmanMasked565", 1.0),
    ("BM_AlphaMaskComposite565", "BM_PixmanMasked565", 1.0),
    ("BM_AlphaMaskComposite24", "BM_PixmanMasked888", 1.0),
]
# Figures without a counterpart.
ALONE = ["BM_Darken565Rect", "BM_FillDIB565", "BM_RotateBitmap"]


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
    unit = data["benchmarks"][0].get("time_unit", "ns") if data["benchmarks"] else "ns"
    context = data.get("context", {})
    print(f"host: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz, library built {context.get('library_build_type', '?')}")
    print(f"{'ours':26} {'pixman':24} {'ours ' + unit:>11} {'pixman':>11} {'speed':>7} {'goal':>6}")
    failed = 0
    for ours, anchor, goal in PAIRS:
        if ours not in times or anchor not in times:
            print(f"{ours:26} {anchor:24} {'missing':>11}")
            failed += 1
            continue
        speed = times[anchor] / times[ours]
        met = speed >= goal
        failed += not met
        print(f"{ours:26} {anchor:24} {times[ours]:11.0f} {times[anchor]:11.0f} {speed:7.2f} {goal:6.2f}"
              f" {'met' if met else 'MISSED'}")
    for name in ALONE:
        if name in times:
            print(f"{name:26} {'':24} {times[name]:11.0f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
