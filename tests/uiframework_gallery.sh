#!/usr/bin/env bash
# The UI framework's gallery on booted handsets: the scene host's notifications for taps, drags,
# keys and typing, the D-pad mode, rotation, and screenshots against the references.
#   uiframework_gallery.sh HANDSET_TOOL SOURCE_DIR PICTURES_DIR
set -euo pipefail
tool="$1"
source="$2"
pictures="$3"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"

# A booted handset of the size with the test skins in \Windows\.
make_handset() {
    make_bare_handset "$1" "$2" "$pictures"/*.png
    cp "$source/libs/uiframework/tests/skins/gallery.xml" "$work/$2/fs/Windows/qfw_gallery.xml"
}

# Starts the scene host for the scene and waits until it is up.
start_host() {
    local ready
    ready=$(occurrences "$1" "ready $2")
    "$tool" --root "$1" run qfwhost.exe scene qfw_gallery.xml "$2" >/dev/null
    wait_count "$1" "ready $2" $((ready + 1))
}

# Starts the scene host anew on a freshly booted handset.
restart_host() {
    "$tool" --root "$1" stop >/dev/null
    "$tool" --root "$1" boot >/dev/null
    start_host "$1" "$2"
}

# ---- 480 x 640 -------------------------------------------------------------------------------
root="$(make_handset 480x640 first)"
start_host "$root" Gallery_P
look "$root" gallery_480x640

# The push button (scene 16,50-230,104 under the 52-pixel task bar and the 56-pixel caption).
m=$(count "$root")
"$tool" --root "$root" tap 120 185
expect "$root" "$m" "tap on the push button" "OnBnPushed 20" "OnBnReleased 20" "OnBnClicked 20"

# Resting long enough for the press, then dragging: the content scrolls, the press is cancelled.
m=$(count "$root")
"$tool" --root "$root" drag 120 200 120 120 1500
expect "$root" "$m" "drag from the push button" "OnBnPushed 20" "OnBnReleased 20"

# Down focuses the fields in turn, and past the last one clears the focus.
m=$(count "$root")
for _ in 1 2 3; do "$tool" --root "$root" key down; done
expect "$root" "$m" "down through the fields" "OnControlNotificationEx 70 3" "OnControlNotificationEx 70 4" \
    "OnControlNotificationEx 71 3" "OnControlNotificationEx 71 4"

# A tap on the first field shows its edit window and the input panel; typing notifies per character,
# Enter moves on (code 2).
restart_host "$root" Gallery_P
m=$(count "$root")
"$tool" --root "$root" tap 240 466
expect "$root" "$m" "a tap on the field" "OnControlNotificationEx 70 3"
"$tool" --root "$root" sip | grep -c '^on ' >/dev/null || fail "the input panel is not shown after a tap on the field"
m=$(count "$root")
"$tool" --root "$root" type ab
expect "$root" "$m" "typing in the field" "OnEnChanged 70" "OnEnChanged 70"
m=$(count "$root")
"$tool" --root "$root" key action
wait_count "$root" "qfwhost.exe: notify " $((m + 1))
notifications "$root" "$m" | grep -c "OnControlNotificationEx 70 2" >/dev/null || fail "Enter in the field gave no code 2"

# Rotation lays the controls out by the lying scene and keeps their state.
restart_host "$root" Gallery_P
"$tool" --root "$root" tap 60 243  # the check box
"$tool" --root "$root" rotate landscape >/dev/null
wait_count "$root" "rotated Gallery_L" 1
look "$root" gallery_640x480
"$tool" --root "$root" stop >/dev/null

# ---- D-pad mode: buttons take the focus, the action key clicks once and never ends the dialog --
root="$(make_handset 480x640 dpad)"
"$tool" --root "$root" reg set 'HKLM\Software\Qor\qorFrame' DPadSupport dword 00000001
start_host "$root" Gallery_P
m=$(count "$root")
"$tool" --root "$root" key down
"$tool" --root "$root" key action
expect "$root" "$m" "the action key on a focused button" "OnBnPushed 20" "OnBnReleased 20" "OnBnClicked 20"
"$tool" --root "$root" log | grep -c "qfwhost.exe: result" >/dev/null && fail "the action key ended the dialog"
"$tool" --root "$root" stop >/dev/null

# ---- 240 x 320 -------------------------------------------------------------------------------
root="$(make_handset 240x320 small)"
start_host "$root" GalleryQVGA_P
look "$root" gallery_240x320
"$tool" --root "$root" rotate landscape >/dev/null
wait_count "$root" "rotated GalleryQVGA_L" 1
look "$root" gallery_320x240

[ "$failed" = 0 ] && echo "gallery test passed"
exit "$failed"
