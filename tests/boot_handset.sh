#!/usr/bin/env bash
# Boots a new handset the way the README's boot command does and checks what a person would see.
set -euo pipefail
trap 'echo "boot test failed at line $LINENO: $BASH_COMMAND" >&2' ERR
tool="$1"
# grep -q stops reading at its match, which would end a long listing with SIGPIPE under pipefail.
has() { grep "$@" >/dev/null; }
root="$(mktemp -d)/phone"
trap '"$tool" --root "$root" stop >/dev/null 2>&1; rm -rf "$(dirname "$root")"' EXIT

"$tool" --root "$root" init --size 240x320 | has "made a handset at $root (240x320)"
out="$("$tool" --root "$root" boot)"
grep -q '^screen: 240x320$' <<<"$out"
grep -q "handset boot: $root 240x320" <<<"$out"
# The start list brings up the device host first.
grep -q '^started 20 [0-9]* \\Windows\\services.exe$' <<<"$out"
"$tool" --root "$root" ps | has '^process [0-9]* \\Windows\\services.exe$'
"$tool" --root "$root" reg get 'HKEY_LOCAL_MACHINE\SOFTWARE\Qor' | has '^\[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qor\]$'
# Headless, the screen is shown as a PNG of the screen's size (IHDR: width and height, big-endian).
"$tool" --root "$root" screenshot "$root/screen.png"
[ "$(od -An -tx1 -j1 -N3 "$root/screen.png" | tr -d ' \n')" = 504e47 ]
[ "$(od -An -tx1 -j16 -N8 "$root/screen.png" | tr -d ' \n')" = 000000f000000140 ]
# Booting again keeps the phone as it is, and what runs keeps running.
"$tool" --root "$root" reg set 'HKLM\SOFTWARE\Qor\Boot' Count dword 00000002
again="$("$tool" --root "$root" boot)"
grep -q '^running 20 [0-9]* \\Windows\\services.exe$' <<<"$again"
"$tool" --root "$root" reg get 'HKLM\SOFTWARE\Qor\Boot' Count | has '"Count"=dword:00000002'
# Stopping ends the host with everything else.
stopped="$("$tool" --root "$root" stop)"
grep -q 'services.exe$' <<<"$stopped"
[ -z "$("$tool" --root "$root" ps)" ]
echo "boot test passed"
