#!/usr/bin/env bash
# Boots the default handset and stops it while the home clock's intro flip plays: the shell must
# close within the stop's wait (its clock's flip thread paints through the window the shell is
# tearing down), not be terminated.
set -euo pipefail
tool="$1"
root="$(mktemp -d)/phone"
trap '"$tool" --root "$root" stop >/dev/null 2>&1; rm -rf "$(dirname "$root")"' EXIT

source "$(cd "$(dirname "$0")" && pwd)/../handset_log.sh"

"$tool" --root "$root" init >/dev/null
"$tool" --root "$root" reg set 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' AutoDownload dword 0
"$tool" --root "$root" boot >/dev/null
# The intro's frames are composed; it is playing them now.
wait_log "Pelara2D ClockBtn::PrepareBackgroundImg() End"
stopped="$("$tool" --root "$root" stop)"
if ! grep -q '^closed [0-9]* \\Windows\\Pelara2D.exe$' <<<"$stopped"; then
  echo "the shell did not close during the intro flip:" >&2
  echo "$stopped" >&2
  exit 1
fi
grep -q "ClockBtn::~ClockBtn()-" <<<"$("$tool" --root "$root" log)"
echo "stop during the clock's flip passed"
