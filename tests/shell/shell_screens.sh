#!/usr/bin/env bash
# Boots a new handset whose start list runs the shell (with test widgets for its first tabs) and
# checks the screen a person sees against the reference picture of that screen size; then
# `handset stop` closes the shell the guarded way. On a mismatch the picture taken is kept beside
# the reference in shell-screens-mismatch/.
set -euo pipefail
tool="$1"
size="$2"
reference="$(cd "$(dirname "$0")" && pwd)/references/home_$size.png"
root="$(mktemp -d)/phone"
# The test shell is a program of the tests' table; what the boot starts finds it there.
export HANDSET_TEST_PROGRAMS="$(dirname "$tool")/handset-test-programs.tsv"
trap '"$tool" --root "$root" stop >/dev/null 2>&1; rm -rf "$(dirname "$root")"' EXIT

"$tool" --root "$root" init --size "$size" >/dev/null
for tab in Home People Messaging Email Weather; do
  "$tool" --root "$root" reg set 'HKLM\SOFTWARE\Qor\Pelara2D' "$tab" dword 1
done
"$tool" --root "$root" reg set 'HKLM\Init' Launch50 sz Pelara2DTest.exe

source "$(cd "$(dirname "$0")" && pwd)/../handset_log.sh"

out="$("$tool" --root "$root" boot)"
grep -q '^started 50 [0-9]* \\Windows\\Pelara2DTest.exe$' <<<"$out"
# The soft-key delay has passed: every tab is loaded and the frame has settled.
wait_log "TestWidget Home ShowMenuBar 0"
wait_log "StandIn HHTaskBar: start"
"$tool" --root "$root" screenshot "$root/screen.png"
if ! cmp -s "$root/screen.png" "$reference"; then
  mkdir -p shell-screens-mismatch
  cp "$root/screen.png" "shell-screens-mismatch/home_$size.actual.png"
  cp "$reference" "shell-screens-mismatch/home_$size.expected.png" 2>/dev/null || true
  echo "the screen differs from $reference; see $(pwd)/shell-screens-mismatch" >&2
  exit 1
fi

stopped="$("$tool" --root "$root" stop)"
grep -q '^closed [0-9]* \\Windows\\Pelara2DTest.exe$' <<<"$stopped"
log="$("$tool" --root "$root" log)"
grep -q "QorHome WM_CLOSE from plug-in" <<<"$log"
echo "shell screens passed ($size)"
