#!/usr/bin/env bash
# The UI framework's lists on booted handsets: combo boxes and a list box in the scene host (taps,
# keys, arrows, drags), the indicator mode, and screenshots against the references.
#   uiframework_lists.sh HANDSET_TOOL SOURCE_DIR PICTURES_DIR
set -euo pipefail
tool="$1"
source="$2"
pictures="$3"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"

# The scene host on a freshly booted handset: combo 20 with 6 items, list box 30 with 12, combo 40
# with 3; more options after the scene.
start_lists() {
    local root="$1" scene="$2" ready
    shift 2
    "$tool" --root "$root" stop >/dev/null
    "$tool" --root "$root" boot >/dev/null
    ready=$(occurrences "$root" "ready ${scene}_")
    "$tool" --root "$root" run qfwhost.exe scene lists.xml "$scene" --items 20 6 --items 30 12 --items 40 3 "$@" \
        >/dev/null
    wait_count "$root" "ready ${scene}_" $((ready + 1))
}

# ---- 480 x 640 -------------------------------------------------------------------------------
# Device y = scene y + 108 (the task bar and the caption): combo 20 at 152-201, combo 40 at 246-295,
# the list box from 340 (its up arrow, then rows of 72).
root="$(make_bare_handset 480x640 vga "$source/libs/uiframework/tests/skins/lists.xml" "$pictures"/*.png)"
start_lists "$root" Lists
look "$root" lists_480x640

# A tap opens the combo under itself (the scene scrolls it into view by 16: rows from 234), a tap on
# a row chooses it and closes the list.
m=$(count "$root")
"$tool" --root "$root" tap 240 176
expect "$root" "$m" "a tap on the combo" "OnBnPushed 20" "OnBnReleased 20" "OnBnClicked 20" "OnCbnDropDown 20"
look "$root" lists_480x640_open
m=$(count "$root")
"$tool" --root "$root" tap 240 414
expect "$root" "$m" "a tap on the third row" "OnCbnSelEndOK 20 2" "OnCbnCloseUp 20"

# The list opens again with the selection on top; the same choice still ends with OnCbnSelEndOK.
m=$(count "$root")
"$tool" --root "$root" tap 240 160
"$tool" --root "$root" tap 240 270
expect "$root" "$m" "the same row again" "OnBnPushed 20" "OnBnReleased 20" "OnBnClicked 20" "OnCbnDropDown 20" \
    "OnCbnSelEndOK 20 2" "OnCbnCloseUp 20"

# The keys, in the navigation-key mode (without it the action key's OK ends the dialog): down
# focuses the combo, action opens it, down takes the selection as the key item and down again the
# next row, action chooses it.
"$tool" --root "$root" reg set 'HKLM\Software\Qor\qorFrame' DPadSupport dword 00000001
start_lists "$root" Lists
m=$(count "$root")
for k in down action down down action; do "$tool" --root "$root" key "$k"; done
expect "$root" "$m" "the keys in the combo" "OnBnPushed 20" "OnBnReleased 20" "OnBnClicked 20" "OnCbnDropDown 20" \
    "OnCbnSelEndOK 20 1" "OnCbnCloseUp 20"
"$tool" --root "$root" reg set 'HKLM\Software\Qor\qorFrame' DPadSupport dword 00000000

# The lower combo's list reaches below the fold: the scene scrolls it into view.
m=$(count "$root")
"$tool" --root "$root" tap 240 270
expect "$root" "$m" "a tap on the lower combo" "OnBnPushed 40" "OnBnReleased 40" "OnBnClicked 40" "OnCbnDropDown 40"
look "$root" lists_480x640_low_open

# The list box, with the scene dragged up (its rows from 190, its down arrow at 478): a tap on row
# 2 chooses it; the down arrow moves one row, so the same place is then row 3.
start_lists "$root" Lists
"$tool" --root "$root" drag 240 226 240 26 1500
m=$(count "$root")
"$tool" --root "$root" tap 240 298
expect "$root" "$m" "a tap on row 2" "OnLbnSelChanged 30 1"
m=$(count "$root")
"$tool" --root "$root" tap 240 503
"$tool" --root "$root" tap 240 298
expect "$root" "$m" "the down arrow, then row 3" "OnLbnSelChanged 30 2"
look "$root" lists_480x640_scrolled
# A drag on the list box scrolls it and chooses nothing: the next notification is the next tap's.
"$tool" --root "$root" drag 240 400 240 250 800
m=$(count "$root")
"$tool" --root "$root" tap 240 298
wait_count "$root" "qfwhost.exe: notify " $((m + 1))
notifications "$root" "$m" | grep -cx "OnLbnSelChanged 30 [0-9]*" >/dev/null || fail "a drag of the list box gave $(notifications "$root" "$m")"

# The automation engine hears each choice in the script's forms: the list box by its ID, the
# combo by its name.
mkdir -p "$root/standins"
: >"$root/standins/mascript.script"
start_lists "$root" Lists --autotest
"$tool" --root "$root" drag 240 226 240 26 1500
"$tool" --root "$root" tap 240 298
wait_count "$root" "StandIn mascript: Record qfwSetListBoxSel" 1
start_lists "$root" Lists --autotest
"$tool" --root "$root" tap 240 176
"$tool" --root "$root" tap 240 414
wait_count "$root" "StandIn mascript: Record qfwSetComboSel" 1
grep -qxF "Record qfwSetListBoxSel {CtrlID=30} {1} {Item 2}" "$root/standins/mascript.log" ||
    fail "no list box record in the engine's log: $(grep qfwSet "$root/standins/mascript.log" | tr '\n' '|')"
grep -qxF "Record qfwSetComboSel {city} {2} {Item 3}" "$root/standins/mascript.log" ||
    fail "no combo record in the engine's log: $(grep qfwSet "$root/standins/mascript.log" | tr '\n' '|')"

# The indicator mode: a bar and rounded corners instead of arrows.
"$tool" --root "$root" reg set 'HKLM\SOFTWARE\Qor\SharedResource\ComboBox' ShowIndicator dword 00000001
start_lists "$root" Lists
m=$(count "$root")
"$tool" --root "$root" tap 240 176
expect "$root" "$m" "a tap on the combo" "OnBnPushed 20" "OnBnReleased 20" "OnBnClicked 20" "OnCbnDropDown 20"
look "$root" lists_480x640_indicator
# The list view of 200 rows of 96: a drag gives codes 6 and 1; a tap deletes the row from inside
# its own click, and the next tap at the same place hits the row that moved up.
start_listview() {
    local ready
    "$tool" --root "$1" stop >/dev/null
    "$tool" --root "$1" boot >/dev/null
    ready=$(occurrences "$1" "ready ListView")
    "$tool" --root "$1" run qfwhost.exe listview 200 >/dev/null
    wait_count "$1" "ready ListView" $((ready + 1))
}
start_listview "$root"
look "$root" listview_480x640
m=$(count "$root")
"$tool" --root "$root" drag 240 500 240 300 800
expect "$root" "$m" "a drag of the list view" "OnControlNotificationEx 500 6" "OnControlNotificationEx 500 1"
m=$(count "$root")
"$tool" --root "$root" tap 240 300
"$tool" --root "$root" tap 240 500
"$tool" --root "$root" tap 240 300
expect "$root" "$m" "taps that delete rows" "OnBnClicked 5" "OnBnClicked 8" "OnBnClicked 6"
look "$root" listview_480x640_deleted
# A flick glides some 20 rows; a tap at once catches it (no click, no end of the glide: the 1 is
# the catching touch's), so a row near the top is hit next.
start_listview "$root"
m=$(count "$root")
"$tool" --root "$root" drag 240 560 240 160 60
"$tool" --root "$root" tap 240 400
"$tool" --root "$root" tap 240 200
wait_count "$root" "qfwhost.exe: notify " $((m + 3))
got="$(notifications "$root" "$m" | tr '\n' ' ')"
case "$got" in
    "OnControlNotificationEx 500 6 OnControlNotificationEx 500 1 OnBnClicked "[1-9]" "*) ;;
    "OnControlNotificationEx 500 6 OnControlNotificationEx 500 1 OnBnClicked 1"[0-4]" "*) ;;
    *) fail "a tap in a glide: got [$got]" ;;
esac
"$tool" --root "$root" stop >/dev/null

# ---- 240 x 320 -------------------------------------------------------------------------------
root="$(make_bare_handset 240x320 qvga "$source/libs/uiframework/tests/skins/lists.xml" "$pictures"/*.png)"
start_lists "$root" ListsQVGA
look "$root" lists_240x320
m=$(count "$root")
"$tool" --root "$root" tap 120 88
expect "$root" "$m" "a tap on the small combo" "OnBnPushed 20" "OnBnReleased 20" "OnBnClicked 20" "OnCbnDropDown 20"
look "$root" lists_240x320_open
start_listview "$root"
look "$root" listview_240x320

[ "$failed" = 0 ] && echo "lists test passed"
exit "$failed"
