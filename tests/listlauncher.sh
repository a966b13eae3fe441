#!/usr/bin/env bash
# The program list on booted handsets of both screen classes, as the shell's launcher tab starts
# it: the default image's Start menu for a slot ("Add Program") and to open a program ("Select
# Program"), against the references; a tap stores the row in the slot.
#   listlauncher.sh HANDSET_TOOL SOURCE_DIR
set -euo pipefail
tool="$1"
source="$2"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"

# The list for a slot (or -1), complete.
start_list() {
    local root="$1" slot="$2" done
    done=$(occurrences "$root" "Pelara2DListLauncher: list complete")
    "$tool" --root "$root" run '\Windows\Pelara2DListLauncher.exe' "$slot" >/dev/null
    wait_count "$root" "Pelara2DListLauncher: list complete" $((done + 1))
}

for size in 480x640 240x320; do
    root="$(make_bare_handset "$size" "h$size")"
    start_list "$root" 5
    look "$root" "listlauncher_add_$size"
    # The second row of the default Start menu is the calculator: below the task bar (26) and the
    # caption (25), rows of 42, all per 240 pixels of width.
    scale=$(( ${size%x*} / 240 ))
    "$tool" --root "$root" tap 100 $(( (26 + 25 + 42 + 21) * scale ))
    wait_count "$root" "Pelara2DListLauncher: row 1 pressed" 1
    record="$("$tool" --root "$root" reg get 'HKLM\SOFTWARE\Qor\Pelara2D\Launcher\5')"
    [[ "$record" == *'"DispName"="Calculator"'* && "$record" == *'"Type"=dword:00000002'* ]] ||
        fail "slot 5 after the tap at $size: $record"
    start_list "$root" -1
    look "$root" "listlauncher_select_$size"
    # "Back" ends it.
    ended=$(occurrences "$root" "CqScene::OnDestroy")
    "$tool" --root "$root" key soft1
    wait_count "$root" "CqScene::OnDestroy" $((ended + 1))
done
[ "$failed" -eq 0 ] && echo "the program list passed"
exit "$failed"
