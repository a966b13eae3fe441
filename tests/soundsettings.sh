#!/usr/bin/env bash
# The sound settings on booted handsets: the main page, the choosers and the weather page by taps,
# what they write and play, a second start replacing the first, and every page upright and lying
# against the references.
#   soundsettings.sh HANDSET_TOOL SOURCE_DIR
set -euo pipefail
tool="$1"
source="$2"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"
export HANDSET_AUDIO=silent

# The page's picture against its reference, below the task bar (whose done button paints in its own
# time); a mismatch keeps the picture beside the build.
look() {
    local root="$1" name="$2"
    stamp "look $name"
    "$tool" --root "$root" screenshot "$work/$name.png"
    if ! /usr/bin/python3 -c '
import sys
from PIL import Image, ImageChops
a, b = (Image.open(f).convert("RGB") for f in sys.argv[1:3])
top = 52 if min(a.size) >= 480 else 26
sys.exit(a.size != b.size or ImageChops.difference(a.crop((0, top, *a.size)), b.crop((0, top, *b.size))).getbbox() is not None)
' "$work/$name.png" "$refs/$name.png" 2>/dev/null; then
        cp "$work/$name.png" "$PWD/$name.actual.png"
        fail "screenshot $name differs from tests/references/$name.png (actual: $PWD/$name.actual.png)"
    fi
}

traces() { occurrences "$1" "QorSoundSettings.exe: \[QorSoundSetting\]: $2"; }

# Runs a step and waits for the program's trace TEXT to come once more.
after() {
    local root="$1" text="$2" before
    shift 2
    before=$(traces "$root" "$text")
    "$@" >/dev/null
    wait_count "$root" "QorSoundSettings.exe: [QorSoundSetting]: $text" $((before + 1))
}

# Starts the program (with its arguments) and waits for the page's first paint.
open_page() {
    local root="$1" scene="$2"
    shift 2
    after "$root" "$scene painted" "$tool" --root "$root" run QorSoundSettings.exe "$@"
}

value() { "$tool" --root "$1" reg get "$2" "$3" | grep -v '^$' | tail -1; }
expect_value() {
    local got
    got="$(value "$1" "$2" "$3")"
    case "$got" in *"$4"*) ;; *) fail "$2 $3: got [$got] want [$4]" ;; esac
}
# The last start of PROGRAM has the command line WANT.
expect_start() {
    local got
    got="$("$tool" --root "$1" starts | awk -F'\t' -v p="$2" '$1 == p { line = $2 } END { print line }')"
    [ "$got" = "$3" ] || fail "start of $2: got [$got] want [$3]"
}
# The rows at the bottom of the main page: one slow drag that stays inside the page (past its end
# the page would spring back, and a tap meanwhile only stops it).
to_bottom() {
    local root="$1" x="$2" y1="$3" y2="$4"
    "$tool" --root "$root" drag "$x" "$y1" "$x" "$y2" 2500 >/dev/null
}

# Turns the display with a page up and takes its picture lying, then turns it back.
look_turned() {
    local root="$1" scene="$2" name="$3"
    after "$root" "$scene turned" "$tool" --root "$root" rotate landscape
    look "$root" "$name"
    after "$root" "$scene turned" "$tool" --root "$root" rotate portrait
}

# Every page upright and lying on a screen of SIZE; the taps are the page's rows at that size:
# ringtone and ring-type rows after the slow drag, the soft keys, the chooser's second row.
pages() {
    local root="$1" size="$2" lying="$3" x="$4" drag_from="$5" drag_to="$6" tones="$7" types="$8" left="$9" keys="${10}"
    open_page "$root" SoundDialog_P
    wait_count "$root" "[QorSoundSetting]: notification sounds shown" 1
    look "$root" "sound_main_$size"
    to_bottom "$root" "$x" "$drag_from" "$drag_to"
    after "$root" "RingtoneDlg_P painted" "$tool" --root "$root" tap "$x" "$tones"
    look "$root" "sound_ringtones_$size"
    look_turned "$root" RingtoneDlg_P "sound_ringtones_$lying"
    after "$root" "ringtone shown" "$tool" --root "$root" tap "$left" "$keys"     # Done: nothing chosen
    after "$root" "RingTypeDlg_P painted" "$tool" --root "$root" tap "$x" "$types"
    look "$root" "sound_ringtype_$size"
    look_turned "$root" RingTypeDlg_P "sound_ringtype_$lying"
    after "$root" "ring type shown" "$tool" --root "$root" tap "$left" "$keys"
    after "$root" "ended" "$tool" --root "$root" tap "$left" "$keys"            # Back
    open_page "$root" WeatherSettingDlg_P -currentweather
    look "$root" "sound_weather_$size"
    look_turned "$root" WeatherSettingDlg_P "sound_weather_$lying"
    after "$root" "ended" "$tool" --root "$root" tap "$left" "$keys"
    "$tool" --root "$root" rotate landscape >/dev/null
    open_page "$root" SoundDialog_L
    look "$root" "sound_main_$lying"
    after "$root" "SoundDialog_P turned" "$tool" --root "$root" rotate portrait
    look "$root" "sound_main_$size"   # laid out anew, as when it started upright
}

# ---- 480 x 640 and 240 x 320: every page --------------------------------------------------------
root="$(make_bare_handset 480x640 vga_pages)"
pages "$root" 480x640 640x480 240 560 160 411 500 120 613
"$tool" --root "$root" stop >/dev/null
root="$(make_bare_handset 240x320 qvga_pages)"
pages "$root" 240x320 320x240 120 280 80 210 250 60 306
"$tool" --root "$root" stop >/dev/null

# ---- 480 x 640: what the pages do -------------------------------------------------------------
root="$(make_bare_handset 480x640 vga)"
open_page "$root" SoundDialog_P
wait_count "$root" "[QorSoundSetting]: notification sounds shown" 1
expect_start "$root" Sorvane.exe 8

# A second start closes the first one and takes its place.
open_page "$root" SoundDialog_P
wait_count "$root" "[QorSoundSetting]: ended" 1
[ "$("$tool" --root "$root" ps | grep -c 'QorSoundSettings.exe$' || true)" = 1 ] || fail "two sound settings run"

# Silent: the sound of all events goes, then the state; the page shows it when the state comes.
after "$root" "profile 2" "$tool" --root "$root" tap 240 268
expect_value "$root" 'HKCU\ControlPanel\Sounds\RingTone0' Sound '*none*'
expect_value "$root" 'HKLM\SOFTWARE\Qor\QorHome\PROFILE' STATE 00000002
look "$root" sound_silent_480x640
# Written elsewhere: vibrate.
after "$root" "profile 3" "$tool" --root "$root" reg set 'HKLM\SOFTWARE\Qor\QorHome\PROFILE' STATE dword 3
# Normal again by its row.
after "$root" "profile 1" "$tool" --root "$root" tap 240 130

# The ringtone chooser: a tap plays at the "Ringer" level, a second ends the first; Done sets it.
to_bottom "$root" 240 560 160
after "$root" "RingtoneDlg_P painted" "$tool" --root "$root" tap 240 411
"$tool" --root "$root" tap 240 72 >/dev/null    # Aurora
"$tool" --root "$root" tap 240 113 >/dev/null   # Beacon
after "$root" "ringtone shown" "$tool" --root "$root" tap 120 613   # Done
plays="$("$tool" --root "$root" sound plays)"
first="$(echo "$plays" | grep -c 'Aurora.wav QorSoundSettings.exe 8 ' || true)"
[ "$first" = 1 ] || fail "the first preview: [$plays]"
expect_value "$root" 'HKCU\ControlPanel\Sounds\RingTone0' Sound 'Beacon.mp3'

# The ring type (the page kept its place): Ring Once writes its script and keeps the normal profile.
after "$root" "RingTypeDlg_P painted" "$tool" --root "$root" tap 240 500
"$tool" --root "$root" tap 240 199 >/dev/null   # Ring Once
after "$root" "ring type shown" "$tool" --root "$root" tap 120 613
expect_value "$root" 'HKCU\ControlPanel\Sounds\RingTone0' Script '"p"'
expect_value "$root" 'HKLM\SOFTWARE\Qor\QorHome\PROFILE' STATE 00000001

# Advanced and Notification sounds start their programs.
"$tool" --root "$root" tap 360 613 >/dev/null
expect_start "$root" ctlpnl.exe "cplmain.cpl,9,0"
"$tool" --root "$root" tap 240 565 >/dev/null
expect_start "$root" Sorvane.exe 6
"$tool" --root "$root" stop >/dev/null

# The weather page of the current place: the unit follows Celsius, Update now ends the program.
root="$(make_bare_handset 480x640 weather)"
open_page "$root" WeatherSettingDlg_P -currentweather
"$tool" --root "$root" tap 240 337 >/dev/null
expect_value "$root" 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' Celsius 00000000
after "$root" "ended" "$tool" --root "$root" tap 240 406
expect_value "$root" 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' UpdateNow 00000001
# The tab's page has no Update now: a tap there does nothing.
open_page "$root" WeatherSettingDlg_P -weather
look "$root" sound_weather_tab_480x640
"$tool" --root "$root" stop >/dev/null

[ "$failed" = 0 ]
