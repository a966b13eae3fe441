#!/usr/bin/env bash
# A network's privacy request on a booted handset of a screen size: the GPS privacy driver's bubble
# as a person sees it (against the reference picture of that size), a tap on its No, then a press of
# Yes on the next one through the tool; GPS0: records both answers. On a mismatch the picture taken
# is kept beside the reference in privacy-bubbles-mismatch/.
set -euo pipefail
tool="$1"
size="$2"
reference="$(cd "$(dirname "$0")" && pwd)/../references/privacy_bubble_$size.png"
root="$(mktemp -d)/phone"
trap '"$tool" --root "$root" stop >/dev/null 2>&1; rm -rf "$(dirname "$root")"' EXIT

"$tool" --root "$root" init --size "$size" >/dev/null
# The device host and the task bar alone: no shell under the bubble.
"$tool" --root "$root" reg delete 'HKLM\Init' Launch50
"$tool" --root "$root" reg delete 'HKLM\Init' Depend50
"$tool" --root "$root" time set 2026-06-01T09:30:00

source "$(cd "$(dirname "$0")" && pwd)/../handset_log.sh"

"$tool" --root "$root" boot >/dev/null
wait_log "StandIn HHTaskBar: start"
"$tool" --root "$root" gps request supl 3 --client "<b>Yes</b>" --requestor "Qor Maps" --coding gsm >/dev/null
wait_log "bubble 1 shown: Location request 09:30"
"$tool" --root "$root" screenshot "$root/screen.png"
if ! cmp -s "$root/screen.png" "$reference"; then
  mkdir -p privacy-bubbles-mismatch
  cp "$root/screen.png" "privacy-bubbles-mismatch/privacy_bubble_$size.actual.png"
  cp "$reference" "privacy-bubbles-mismatch/privacy_bubble_$size.expected.png" 2>/dev/null || true
  echo "the screen differs from $reference; see $(pwd)/privacy-bubbles-mismatch" >&2
  exit 1
fi
bubbles="$("$tool" --root "$root" bubbles)"
grep -qF $'1\t{85FE47C2-57D7-EEFE-8E7A-36480443D084}\tLocation request 09:30\t<b>Yes</b> Qor Maps asks' <<<"$bubbles"
grep -q $'\tYes=107 No=108$' <<<"$bubbles"

# The No button, where the picture shows it.
case "$size" in
  480x640) no_x=376 no_y=246 ;;
  240x320) no_x=188 no_y=123 ;;
esac
"$tool" --root "$root" tap "$no_x" "$no_y"
wait_log "GPS0: answer 1 to type 3 (ok)"
"$tool" --root "$root" gps request umts 2 --client Ann --ext 4915 >/dev/null
wait_log "bubble 2 shown"
"$tool" --root "$root" bubble press 2 107
wait_log "GPS0: answer 0 to type 2 (ok)"
answers="$("$tool" --root "$root" gps answers)"
grep -q $'\t1\t0\t3\tok$' <<<"$answers"
grep -q $'\t0\t1\t2\tok$' <<<"$answers"
[[ -z "$("$tool" --root "$root" bubbles)" ]]
echo "privacy bubbles passed ($size)"
