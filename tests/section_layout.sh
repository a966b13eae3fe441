#!/usr/bin/env bash
# A booted handset whose shared region holds a section of another layout (its processes are of
# another build) is refused with the section's name and how to start anew, and loses nothing.
set -euo pipefail
tool="$1"
root="$(mktemp -d)/phone"
pids=""
# The booted processes (the device host) belong to a region this test takes away: ended by pid.
trap 'for pid in $pids; do kill "$pid" 2>/dev/null || true; done; rm -rf "$(dirname "$root")"' EXIT

"$tool" --root "$root" init --size 240x320 >/dev/null
"$tool" --root "$root" boot >/dev/null
pids="$("$tool" --root "$root" ps | awk '$1 == "process" { print $2 }')"
"$tool" --root "$root" reg set 'HKLM\SOFTWARE\Qor\Layout' Kept dword 00000007
"$tool" --root "$root" ps >/dev/null  # the kernel's section is there now

# Another build's layout of the kernel's section: the region's header lists each section
# as a name of 48 bytes, its offset and size (8 bytes each) and its layout (4 bytes).
python3 - "$root/run/handset.shm" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    header = f.read(88 + 72 * 64)
    count = struct.unpack_from("<I", header, 76)[0]
    for i in range(count):
        at = 88 + 72 * i
        if header[at:at + 48].split(b"\0")[0] == b"kernel":
            layout = struct.unpack_from("<I", header, at + 64)[0]
            f.seek(at + 64)
            f.write(struct.pack("<I", layout + 1))
            break
    else:
        sys.exit("no kernel section")
PY

if "$tool" --root "$root" ps >"$root.out" 2>"$root.err"; then
    echo "a handset with another section layout was not refused"; exit 1
fi
grep -q 'section "kernel"' "$root.err"
grep -q '`handset init`' "$root.err"
if grep -qi 'abort\|core dumped' "$root.err"; then cat "$root.err"; exit 1; fi

# Started anew as the error says, the phone is as it was.
rm "$root/run/handset.shm"
"$tool" --root "$root" ps >/dev/null
"$tool" --root "$root" reg get 'HKLM\SOFTWARE\Qor\Layout' Kept | grep -c '"Kept"=dword:00000007' >/dev/null
echo "section layout test passed"
