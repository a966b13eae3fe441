#!/usr/bin/env bash
# The UI framework's message box and pickers on booted handsets, through the scene host's dialog
# verbs: the answers of taps and keys, D-pad mode, the language of the captions, rotation with the
# box up, and screenshots against the references.
#   uiframework_dialogs.sh HANDSET_TOOL SOURCE_DIR
set -euo pipefail
tool="$1"
source="$2"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"

# Starts a dialog verb of the scene host and waits until the dialog has painted.
start_dialog() {
    local root="$1" painted
    shift
    painted=$(occurrences "$root" "qfwhost.exe: painted 1")
    "$tool" --root "$root" run qfwhost.exe "$@" >/dev/null
    wait_count "$root" "qfwhost.exe: painted 1" $((painted + 1))
}

# The last answer of the scene host equals WANT once it comes.
expect_result() {
    local root="$1" before="$2" want="$3" what="$4" got
    wait_count "$root" "qfwhost.exe: result" $((before + 1))
    got="$("$tool" --root "$root" log | grep -o 'qfwhost.exe: result [-0-9 :]*' | tail -1 | sed 's/^qfwhost.exe: //;s/ *$//')"
    [ "$got" = "result $want" ] || fail "$what: got [$got] want [result $want]"
}
results() { occurrences "$1" "qfwhost.exe: result"; }

# Two screenshots have the same pixels from row TOP down.
same_below() {
    /usr/bin/python3 -c '
import sys
from PIL import Image, ImageChops
a, b = (Image.open(f).convert("RGB") for f in sys.argv[1:3])
top = int(sys.argv[3])
sys.exit(a.size != b.size or ImageChops.difference(a.crop((0, top, *a.size)), b.crop((0, top, *b.size))).getbbox() is not None)
' "$1" "$2" "$3"
}

# Taps a point of a dialog started with ARGS and expects the answer.
answer_by_tap() {
    local root="$1" x="$2" y="$3" want="$4" what="$5" before
    shift 5
    before=$(results "$root")
    start_dialog "$root" "$@"
    "$tool" --root "$root" tap "$x" "$y"
    expect_result "$root" "$before" "$want" "$what"
}

# ---- 480 x 640: answers by tap --------------------------------------------------------------
root="$(make_bare_handset 480x640 vga)"
# One button (type 0) in the middle; two buttons (type 1, 3, 4, 0x24) at the left and right.
answer_by_tap "$root" 240 398 1 "type 0, OK" msgbox 0 "Saved." "Ringtones"
answer_by_tap "$root" 135 398 1 "type 1, OK" msgbox 1 "Apply?" "Settings"
answer_by_tap "$root" 343 398 2 "type 3, Cancel" msgbox 3 "Apply?" "Settings"
answer_by_tap "$root" 135 398 6 "type 4, Yes" msgbox 4 "Delete?" "Ringtones"
answer_by_tap "$root" 343 398 7 "type 0x24, No" msgbox 0x24 "Delete?" "Ringtones"

# A long text grows the panel and moves the buttons down; the panel stays centred.
long="Delete the selected ringtone? This cannot be undone, and the ringtone will be gone from every profile that uses it."
before=$(results "$root")
start_dialog "$root" msgbox 4 "$long" "Ringtones"
look "$root" msgbox_long_480x640
"$tool" --root "$root" tap 343 411
expect_result "$root" "$before" 7 "the long box's No"

# Caller's captions and pictures on the buttons.
before=$(results "$root")
start_dialog "$root" msgbox 4 "Keep the new tone?" "Ringtones" --param 0xF "Keep" "Undo"
look "$root" msgbox_param_480x640
"$tool" --root "$root" tap 135 398
expect_result "$root" "$before" 6 "the caller's first button"

# Over a full-screen parent the box takes the whole screen (no task bar, no menu bar).
before=$(results "$root")
start_dialog "$root" msgbox 0 "Saved." "Ringtones" --fullparent
look "$root" msgbox_full_480x640
"$tool" --root "$root" tap 240 398
expect_result "$root" "$before" 1 "full-screen box's OK"

# German user interface: "Ja" and "Nein".
"$tool" --root "$root" reg set 'HKCU\MUI' CurLang dword 00000407
before=$(results "$root")
start_dialog "$root" msgbox 4 "Klingelton löschen?" "Klingeltöne"
look "$root" msgbox_german_480x640
"$tool" --root "$root" tap 135 398
expect_result "$root" "$before" 6 "Ja"
"$tool" --root "$root" reg set 'HKCU\MUI' CurLang dword 00000409

# Turned with the box up: the lying scene over flat grey, then back the saved screen picture.
before=$(results "$root")
start_dialog "$root" msgbox 4 "Delete?" "Ringtones"
"$tool" --root "$root" screenshot "$work/upright.png"
turned=$(occurrences "$root" "qfwhost.exe: turned")
"$tool" --root "$root" rotate landscape >/dev/null
wait_count "$root" "qfwhost.exe: turned" $((turned + 1))
look "$root" msgbox_640x480
"$tool" --root "$root" rotate portrait >/dev/null
wait_count "$root" "qfwhost.exe: turned" $((turned + 2))
"$tool" --root "$root" screenshot "$work/upright_again.png"
# The task bar above the box draws itself anew after a turn: only the box's part is compared.
same_below "$work/upright.png" "$work/upright_again.png" 52 || fail "turning back does not show the saved picture"
"$tool" --root "$root" tap 343 398
expect_result "$root" "$before" 7 "No after turning"
"$tool" --root "$root" stop >/dev/null

# ---- 480 x 640: the pickers --------------------------------------------------------------------
# A picker with the answer its tap on Set (or Cancel) gives; wheels at y 322 (x 104, 240, 376).
root="$(make_bare_handset 480x640 pickers)"
set_tap() { "$tool" --root "$1" tap 132 489; }
cancel_tap() { "$tool" --root "$1" tap 348 489; }

# The leap day with the year turned on: the day wheel shrinks to 28.
before=$(results "$root")
start_dialog "$root" date 1 2008-02-29
look "$root" picker_date_wheel_480x640
"$tool" --root "$root" drag 376 370 376 298 600
set_tap "$root"
expect_result "$root" "$before" "1 2009-02-28 6" "leap day into 2009"

# January 31 turned to April gives 30.
before=$(results "$root")
start_dialog "$root" date 1 2009-01-31
"$tool" --root "$root" drag 104 380 104 164 1200
set_tap "$root"
expect_result "$root" "$before" "1 2009-04-30 4" "January 31 to April"

# Cancel answers 0 with the caller's date.
before=$(results "$root")
start_dialog "$root" date 1 2009-01-31
"$tool" --root "$root" drag 104 380 104 308 600
cancel_tap "$root"
expect_result "$root" "$before" "0 2009-01-31 0" "Cancel keeps the caller's date"

# The system locale orders the wheels: German day first, Japanese year first.
for locale in 0407:german 0411:japanese; do
    "$tool" --root "$root" reg set 'HKLM\nls' SystemLCID dword "0000${locale%%:*}"
    before=$(results "$root")
    start_dialog "$root" date 1 2009-02-10
    look "$root" "picker_date_${locale#*:}_480x640"
    set_tap "$root"
    expect_result "$root" "$before" "1 2009-02-10 2" "${locale#*:} wheel picker"
done

# The 24-hour wheel picker (German clock): two wheels centred, "HH:mm".
"$tool" --root "$root" reg set 'HKLM\nls' SystemLCID dword 00000407
before=$(results "$root")
start_dialog "$root" time 1 13:30
look "$root" picker_time_wheel24_480x640
"$tool" --root "$root" drag 175 322 175 250 600
set_tap "$root"
expect_result "$root" "$before" "1 14:30" "24-hour wheels, hour on"
"$tool" --root "$root" reg set 'HKLM\nls' SystemLCID dword 00000409

# 12 hours: three wheels with the designators.
before=$(results "$root")
start_dialog "$root" time 1 23:59
look "$root" picker_time_wheel_480x640
"$tool" --root "$root" drag 376 298 376 370 600
set_tap "$root"
expect_result "$root" "$before" "1 11:59" "PM turned to AM"

# The calendar at 2009-02-10: a grey March day shows March with it selected.
before=$(results "$root")
start_dialog "$root" date 0 2009-02-10
"$tool" --root "$root" tap 294 384
look "$root" picker_calendar_480x640
"$tool" --root "$root" tap 132 544
expect_result "$root" "$before" "1 2009-03-05 4" "a grey March day"

# The classic time picker: 00:30 shows 12:30 AM; hour up from 11 AM gives 12 PM.
before=$(results "$root")
start_dialog "$root" time 0 00:30
look "$root" picker_time_480x640
set_tap "$root"
expect_result "$root" "$before" "1 00:30" "12:30 AM unchanged"
before=$(results "$root")
start_dialog "$root" time 0 11:00
"$tool" --root "$root" tap 114 224
set_tap "$root"
expect_result "$root" "$before" "1 12:00" "hour up from 11 AM"

# Holding minute up steps at once, after 300 ms, then every 50 ms: a 1 s hold gives at most 16.
before=$(results "$root")
start_dialog "$root" time 0 10:00
"$tool" --root "$root" hold 270 224 1000
set_tap "$root"
wait_count "$root" "qfwhost.exe: result" $((before + 1))
minutes=$("$tool" --root "$root" log | grep -o 'qfwhost.exe: result 1 10:[0-9]*' | tail -1 | sed 's/.*10://')
[ -n "$minutes" ] && [ "$((10#$minutes))" -ge 3 ] && [ "$((10#$minutes))" -le 16 ] \
    || fail "a 1 s hold on minute up gave ${minutes:-nothing} steps"

# A wheel picker turned and back shows its saved picture; while turned, the lying scene.
before=$(results "$root")
start_dialog "$root" date 1 2009-02-10
"$tool" --root "$root" screenshot "$work/picker_upright.png"
turned=$(occurrences "$root" "qfwhost.exe: turned")
"$tool" --root "$root" rotate landscape >/dev/null
wait_count "$root" "qfwhost.exe: turned" $((turned + 1))
look "$root" picker_date_wheel_640x480
"$tool" --root "$root" rotate portrait >/dev/null
wait_count "$root" "qfwhost.exe: turned" $((turned + 2))
"$tool" --root "$root" screenshot "$work/picker_upright_again.png"
same_below "$work/picker_upright.png" "$work/picker_upright_again.png" 52 || fail "the wheel picker lost its backdrop"
set_tap "$root"
expect_result "$root" "$before" "1 2009-02-10 2" "after turning"
"$tool" --root "$root" stop >/dev/null

# ---- Automation through the stand-in script engine -------------------------------------------
root="$(make_bare_handset 480x640 automation)"
mkdir -p "$root/standins"
engine_log="$root/standins/mascript.log"
# Runs the box under the hooks with a script; waits until the engine has replayed it.
run_script() {
    local root="$1" replayed
    shift
    printf '%s\n' "$@" >"$root/standins/mascript.script"
    replayed=$(occurrences "$root" "StandIn mascript: Replayed")
    "$tool" --root "$root" run qfwhost.exe msgbox 4 "Delete?" "Ringtones" --autotest >/dev/null
    wait_count "$root" "StandIn mascript: Replayed" $((replayed + 1))
}
# The engine's log holds these lines in this order.
in_order() {
    /usr/bin/python3 -c '
import sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
at = 0
for want in sys.argv[2:]:
    while at < len(lines) and lines[at] != want:
        at += 1
    if at == len(lines):
        sys.exit("missing or out of order: " + want)
    at += 1
' "$engine_log" "$@" || fail "engine log: $(tail -3 "$engine_log" | tr '\n' '|')"
}

# A replayed launch, click (a blank after "CtrlID=" still names the control) and screen query run
# on the program's thread, each answered before the next; the close ends the program.
before=$(results "$root")
run_script "$root" "qfwLaunchDialog {MsgBox_P}" "qfwClickButton {CtrlID= 2}" "qfwGetFullScreenRect" "qfwCloseApp"
wait_count "$root" "qfwhost.exe: closed" 1
expect_result "$root" "$before" 7 "the replayed click on button 2"
in_order "RegisterCommand qfwLaunchDialog" "RegisterCommand qfwCloseApp" "Record #ProcessTimeOut=6000 " \
    "Record #MaxRetry=1 " "Run qfwLaunchDialog {MsgBox_P}" "Record qfwLaunchDialog {MsgBox_P}" "SetResult ok" \
    "Run qfwClickButton {CtrlID= 2}" "Record qfwEndDialog {7}" "SetResult ok" "SetResultValue WndRight 480" \
    "SetResultValue WndBottom 640" "Run qfwCloseApp" "SetResult ok" "Record qfwCloseApp "

# "ByClickButton" answers at once without opening anything; a tap is recorded in the script's form.
rm -f "$engine_log"
before=$(results "$root")
painted=$(occurrences "$root" "qfwhost.exe: painted 1")
run_script "$root" "qfwLaunchDialog {MsgBox_P} {ByClickButton}" "qfwLaunchDialog {MsgBox_P}"
wait_count "$root" "qfwhost.exe: painted 1" $((painted + 1))
"$tool" --root "$root" tap 135 398
expect_result "$root" "$before" 6 "a tap under the hooks"
in_order "Run qfwLaunchDialog {MsgBox_P} {ByClickButton}" "SetResult ok" "Run qfwLaunchDialog {MsgBox_P}" \
    "Record qfwClickButton {CtrlID=1}" "Record qfwEndDialog {6}"
[ "$(occurrences "$root" "qfwhost.exe: launch")" = 2 ] || fail "ByClickButton opened a dialog"
"$tool" --root "$root" stop >/dev/null
"$tool" --root "$root" boot >/dev/null

# A failed command closes the automated program, and only it.
rm -f "$engine_log"
closed=$(occurrences "$root" "qfwhost.exe: closed")
run_script "$root" "qfwLaunchDialog {MsgBox_P}" "qfwClickButton {NoSuchControl}" "qfwSetComboSel {CtrlID=1}"
wait_count "$root" "qfwhost.exe: closed" $((closed + 1))
in_order "Run qfwClickButton {NoSuchControl}" "SetResult CmdFail" "Run qfwSetComboSel {CtrlID=1}" "SetResult CmdFail"
"$tool" --root "$root" ps | grep -c 'HHTaskBar.exe' >/dev/null || fail "the failure closed another program"
"$tool" --root "$root" stop >/dev/null

# A scene's user actions reach the engine in the script's forms: a click by the control's name, an
# edit's new text, the dialog's start and its end.
root="$(make_bare_handset 480x640 records "$(dirname "$tool")/../libs/uiframework/tests/skin_pictures"/*.png)"
cp "$source/libs/uiframework/tests/skins/gallery.xml" "$root/fs/Windows/qfw_gallery.xml"
mkdir -p "$root/standins"
engine_log="$root/standins/mascript.log"
: >"$root/standins/mascript.script"
"$tool" --root "$root" run qfwhost.exe scene qfw_gallery.xml Gallery_P --autotest >/dev/null
wait_count "$root" "StandIn mascript: Replayed" 1
wait_count "$root" "ready Gallery_P" 1
"$tool" --root "$root" tap 120 185
"$tool" --root "$root" tap 240 466
"$tool" --root "$root" type ab
"$tool" --root "$root" tap 120 185  # the field gives up the focus: its text is recorded
wait_count "$root" "StandIn mascript: Record qfwChangeEdit" 1
"$tool" --root "$root" stop >/dev/null
in_order "Record qfwLaunchDialog {Gallery_P}" "Record qfwClickButton {push}" "Record qfwChangeEdit {name} {ab}" \
    "Record qfwEndDialog {Cancel}"

# ---- D-pad mode: the action key chooses nothing in the first 500 ms, then button 1 ----------
root="$(make_bare_handset 480x640 dpad)"
"$tool" --root "$root" reg set 'HKLM\Software\Qor\qorFrame' DPadSupport dword 00000001
before=$(results "$root")
ready=$(occurrences "$root" "CqMessageBox: keys ready")
"$tool" --root "$root" run qfwhost.exe msgbox 4 "Delete?" "Ringtones" >/dev/null
wait_count "$root" "qfwhost.exe: msgbox created" 1
"$tool" --root "$root" key action
wait_count "$root" "CqMessageBox: keys ready" $((ready + 1))
[ "$(results "$root")" = "$before" ] || fail "the action key chose a button in the first 500 ms"
# Right moves the focus to button 2 and left back to button 1.
"$tool" --root "$root" key right
"$tool" --root "$root" key left
"$tool" --root "$root" key action
expect_result "$root" "$before" 6 "the action key on button 1"
before=$(results "$root")
ready=$(occurrences "$root" "CqMessageBox: keys ready")
"$tool" --root "$root" run qfwhost.exe msgbox 4 "Delete?" "Ringtones" >/dev/null
wait_count "$root" "CqMessageBox: keys ready" $((ready + 1))
"$tool" --root "$root" key right
"$tool" --root "$root" key action
expect_result "$root" "$before" 7 "right, then the action key"
"$tool" --root "$root" stop >/dev/null

# ---- 240 x 320: the _QVGA scenes and half-size pictures -------------------------------------
root="$(make_bare_handset 240x320 qvga)"
before=$(results "$root")
start_dialog "$root" msgbox 4 "$long" "Ringtones" --param 0xA "" ""
look "$root" msgbox_240x320
"$tool" --root "$root" rotate landscape >/dev/null
wait_count "$root" "qfwhost.exe: turned" 1
look "$root" msgbox_320x240
"$tool" --root "$root" stop >/dev/null
root="$(make_bare_handset 240x320 qvga_pickers)"
for picker in "date 1 2009-02-10/date_wheel" "date 0 2009-02-10/calendar" "time 0 00:30/time" "time 1 23:59/time_wheel"; do
    start_dialog "$root" ${picker%%/*}
    look "$root" "picker_${picker##*/}_240x320"
    "$tool" --root "$root" stop >/dev/null
    "$tool" --root "$root" boot >/dev/null
done

[ "$failed" = 0 ] && echo "dialogs test passed"
exit "$failed"
