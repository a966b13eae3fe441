"""Runs every picture script of this folder (each defines generate(out)) into the default image."""

import filecmp
import importlib
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEVICE = os.path.normpath(os.path.join(HERE, "..", "..", "device"))
sys.path.insert(0, HERE)

import pictures  # noqa: E402


def scripts():
    for name in sorted(os.listdir(HERE)):
        if name.endswith(".py") and name not in ("pictures.py", "run.py") and not name.startswith("test_"):
            yield name[:-3]


def generate(device_dir):
    out = pictures.Output(device_dir)
    for name in scripts():
        importlib.import_module(name).generate(out)
    return out.written


def main(argv):
    if argv[1:] == ["--check"]:
        with tempfile.TemporaryDirectory() as scratch:
            stale = []
            for path in generate(scratch):
                committed = os.path.join(DEVICE, os.path.relpath(path, scratch))
                if not os.path.exists(committed) or not filecmp.cmp(path, committed, shallow=False):
                    stale.append(os.path.relpath(committed, DEVICE))
            for rel in stale:
                print("out of date: device/" + rel)
            return 1 if stale else 0
    if len(argv) > 1:
        print("usage: tools/imagegen/run [--check]", file=sys.stderr)
        return 2
    written = generate(DEVICE)
    print("%d pictures written below device/" % len(written))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
