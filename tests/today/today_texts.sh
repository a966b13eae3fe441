#!/usr/bin/env bash
# The Today item's texts on the Today screen: the states 1 (tap to start), 2 (launching) and 5
# (could not start) in English, Arabic and Chinese at one screen size, against the references;
# then the screen's colours as `handset today colour` and `watermark` set them.
#   today_texts.sh HANDSET_TOOL SOURCE_DIR SIZE
set -euo pipefail
tool="$1"
source="$2"
size="$3"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"
. "$source/tests/today/today_steps.sh"

# The shell stand-in shows its window late: the item stays at "launching", then gives up.
stand_in_table

root="$work/texts"
h init --size "$size" >/dev/null
h time set 2027-01-10T10:00:00
h reg set 'HKLM\Software\Handset\ShellStandIn' Mode sz late
h reg set 'HKLM\Software\Handset\ShellStandIn' LateMs dword 0000ea60
mark
h boot >/dev/null
# The boot's own launch gives up too; its stand-in ends, so that one runs at a time.
next_state 5
mark
h kill Pelara2D.exe >/dev/null
next_state 1
for language in en:00000409 ar:00000401 zh:00000804; do
    h reg set 'HKCU\MUI' CurLang dword "${language#*:}"
    # The item starts anew in the new language: launching, then the stand-in's window is too late.
    mark
    h today reload
    next_state 2
    look "$root" "today_2_${language%%:*}_$size"
    next_state 5
    look "$root" "today_5_${language%%:*}_$size"
    # Ended at once after its launch: not started again so soon.
    mark
    h kill Pelara2D.exe >/dev/null
    next_state 1
    look "$root" "today_1_${language%%:*}_$size"
done

# Colours: written once each, the unchanged one not again; the watermark off fills the item plain.
h reg set 'HKCU\MUI' CurLang dword 00000409
h today colour 0x10000004 ffcc00
check has '"TextColor"=dword:0000ccff' <<<"$(h reg get 'HKLM\Software\Qor\Pelara2D\TodayItem' TextColor)"
h today watermark off
h screenshot "$work/plain.png"
cmp -s "$work/plain.png" "$refs/today_1_en_$size.png" && fail "the watermark off changed nothing"

[ "$failed" = 0 ] || exit 1
echo "Today texts passed ($size)"
