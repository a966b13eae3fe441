#!/usr/bin/env bash
# The assisted-GPS settings on booted handsets of two sizes: the settings page upright and lying
# (laid out anew on each turn), switching assisted GPS on through its question, the self-test page
# with its dots, the passed test's codes on GPS0: and the setting written, the control panel's item;
# screenshots against the references.
#   agpsconfig_screens.sh HANDSET_TOOL SOURCE_DIR
set -euo pipefail
tool="$1"
source="$2"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"

# size, the lying size, the switch's centre, the question's OK button
for setup in "480x640 640x480 433 114 135 398" "240x320 320x240 219 64 67 199"; do
    read -r size lying sx sy ox oy <<<"$setup"
    root="$(make_bare_handset "$size" "agps_$size")"
    "$tool" --root "$root" run 'ZuzuConfig.exe' >/dev/null
    wait_count "$root" "CAGPSDialog CAGPSDialog_P shown" 1
    look "$root" "agps_settings_$size"

    "$tool" --root "$root" rotate landscape >/dev/null
    wait_count "$root" "CAGPSDialog CAGPSDialog_L laid out" 1
    look "$root" "agps_settings_$lying"
    "$tool" --root "$root" rotate portrait >/dev/null
    wait_count "$root" "CAGPSDialog CAGPSDialog_P laid out" 1

    # On, through the question; the test's event comes late enough to see its page.
    "$tool" --root "$root" gps selftest pass --after 4000
    "$tool" --root "$root" tap "$sx" "$sy"
    wait_count "$root" "CAGPSDialog asks" 1
    "$tool" --root "$root" tap "$ox" "$oy"
    wait_count "$root" "self-test progress 1" 1
    look "$root" "agps_selftest_$size"
    wait_count "$root" "GPS self-test result 0" 1
    calls="$("$tool" --root "$root" gps calls | grep ZuzuConfig | cut -f1 | tr '\n' ' ')"
    [ "$calls" = "0x01076DD8 0x01076DD0 0x01076DE0 0x01076DDC " ] || fail "$size: GPS0: got [$calls]"
    enable="$("$tool" --root "$root" reg get 'HKLM\Software\Qor\SUPL ZUZU' EnableZUZU)"
    grep -q 'dword:00000001' <<<"$enable" || fail "$size: EnableZUZU is not 1: $enable"
done

# The control panel lists the applet's item and opens the program from it.
root="$work/agps_480x640"
"$tool" --root "$root" run 'ctlpnl.exe' >/dev/null
wait_count "$root" "StandIn ctlpnl: idname" 1
log="$(cat "$root/standins/ctlpnl.log")"
grep -q $'^item\tZuzuConfigCPL.cpl\t0\tAssisted GPS\t104\ticon$' <<<"$log" || fail "the control panel's item: $log"

shown="$("$tool" --root "$root" reg get 'HKLM\Software\Qor\SUPL ZUZU' ShowPart)"
grep -q 'dword:00000000' <<<"$shown" || fail "ShowPart was not written as 0: $shown"
"$tool" --root "$root" tap 100 88
wait_count "$root" $'StandIn ctlpnl: call\tZuzuConfigCPL.cpl\t5\t0\t1' 1

# An item named on the command line: init, count, inquiries, the item, exit. The phone's own pages
# are only recorded.
"$tool" --root "$root" run 'ctlpnl.exe' 'ZuzuConfigCPL.cpl,0,0' >/dev/null
wait_count "$root" $'StandIn ctlpnl: call\tZuzuConfigCPL.cpl\t7' 1
"$tool" --root "$root" run 'ctlpnl.exe' 'cplmain.cpl,9,0' >/dev/null
wait_count "$root" $'StandIn ctlpnl: start\tcplmain.cpl,9,0' 1
calls="$(sed -n '/^start\tZuzuConfigCPL.cpl,0,0$/,$p' "$root/standins/ctlpnl.log" | grep -v '^item\|^idname' | cut -f1,3 | tr '\t\n' ': ')"
[ "$calls" = "start call:1 call:2 call:8 call:100 call:5 call:7 start " ] || fail "the named item's calls: [$calls]"

[ "$failed" = 0 ] && echo "assisted-GPS screens passed"
exit "$failed"
