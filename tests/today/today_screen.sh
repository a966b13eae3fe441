#!/usr/bin/env bash
# The Today screen on booted handsets: the boot through the Today item (its first frame, held
# signals, the state store's cap, the PIN lock, no desktop module), the other items switched off
# once, and the item's watch over a shell stand-in (`handset kill`, `handset time set`, reload,
# disabling the item, a killed Today screen).
#   today_screen.sh HANDSET_TOOL SOURCE_DIR
set -euo pipefail
tool="$1"
source="$2"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"
. "$source/tests/today/today_steps.sh"
shells() { h ps | grep -c '^process [0-9]* \\Windows\\Pelara2D.exe$' || true; }
item_line() { h today | grep '^"Lumetra"'; }

# ---- The boot with the real shell ------------------------------------------------------------------
stamp "boot"
root="$work/boot"
h init >/dev/null
out="$(h boot)"
check has '^started 50 [0-9]* \\Windows\\shell32.exe$' <<<"$out"
first="$(grep -o '^first frame: [0-9]* ms' <<<"$out" | grep -o '[0-9]*' || true)"
[ -n "$first" ] || fail "the boot printed no first frame"
echo "boot to the shell's first frame: ${first:-?} ms"
check [ "$(shells)" = 1 ]
check has 'state=3' <<<"$(item_line)"
# The item switched the others off, with one reload broadcast, and the date line and transparency.
check has '"Owner Info" dll="" order=1 enabled=0 height=-' <<<"$(h today)"
check [ "$(grep -c 'message	26	242	0' "$root/standins/SSUpdate.log")" = 1 ]
check has 'dword:00000000' <<<"$(h reg get 'HKLM\Software\Microsoft\Today' Date)"
check has 'dword:00000000' <<<"$(h reg get 'HKLM\Software\Microsoft\Today\Watermark' Transparency)"
# The item told the state store once per wait for the shell.
check has 'message	26	0	0' "$root/standins/SSUpdate.log"
h stop >/dev/null
h boot >/dev/null
check [ "$(shells)" = 1 ]
check [ "$(grep -c 'message	26	242	0' "$root/standins/SSUpdate.log")" = 1 ]
h stop >/dev/null

# ---- Held signals, the state store's cap, the PIN lock, no desktop module ----------------------------
stand_in_table
stamp "holds"
root="$work/holds"
h init >/dev/null
out="$(h boot --hold shellapi awake booted statestore)"
check has '^started 50 ' <<<"$out"
if has '^first frame' <<<"$out"; then fail "a held boot waited for a first frame"; fi
check [ -z "$(h reg get 'HKLM\SYSTEM\Shell\Booted' 2>/dev/null)" ]
for signal in shellapi awake booted; do
    h release "$signal"
    check [ "$(shells)" = 0 ]
done
h reg get 'HKLM\SYSTEM\Shell\Booted' | has 'Booted'
check [ "$(h release awake 2>&1 >/dev/null)" = "handset: release: awake is not held" ]
check has 'state=0 *$' <<<"$(item_line)"
mark
h release statestore
wait_count "$root" "StandIn QorPelara2D: window" 1
next_state 3
check [ "$(shells)" = 1 ]
h stop >/dev/null

stamp "state store cap"
root="$work/cap"
h init >/dev/null
h reg set 'HKLM\Software\Qor\Pelara2D' MaxWaitStateStore dword 000003e8
mark
h boot --hold statestore >/dev/null
wait_count "$root" "WaitForStateStore Maximum<1000>" 1
next_state 3
# It went on without the state store's window: nothing was sent to it.
check [ "$(cat "$root/standins/SSUpdate.log" 2>/dev/null | grep -c 'message	26	0	0' || true)" = 0 ]
h stop >/dev/null

stamp "PIN lock"
root="$work/pin"
h init >/dev/null
h sim pin on
mark
h boot >/dev/null
wait_count "$root" "Not found, stop wait for PhoneCanvas <31>, Current foreground <\\Windows\\shell32.exe><DesktopExplorerWindow>" 1
next_state 3
h stop >/dev/null

stamp "no desktop module"
stand_in_table 'PelaraDesktop.dll	/nonexistent/PelaraDesktop.dll'
root="$work/nodesktop"
h init >/dev/null
h boot >/dev/null
wait_count "$root" "LoadLibrary PelaraDesktop FAIL" 1
check [ "$(shells)" = 0 ]
check has 'shown=0 selected=0 state=0' <<<"$(item_line)"
h stop >/dev/null

# ---- The watch over the shell ----------------------------------------------------------------------
stand_in_table
stamp "watchdog"
root="$work/watch"
h init >/dev/null
h time set 2027-01-10T10:00:00
mark
h boot >/dev/null
next_state 3
# Killed 2 minutes after its launch: ended, then not started again so soon; a tap starts it.
h time set 2027-01-10T10:02:00
mark
h kill Pelara2D.exe | has '^killed [0-9]* \\Windows\\Pelara2D.exe$'
next_state 4
next_state 1
check [ "$(shells)" = 0 ]
check has 'shown=1 selected=0 state=1' <<<"$(item_line)"
mark
h tap 100 100
next_state 3
check [ "$(shells)" = 1 ]
check has 'selected=1 state=3' <<<"$(item_line)"
# Killed 6 minutes after: started again on its own.
h time set 2027-01-10T10:09:00
mark
h kill Pelara2D.exe >/dev/null
next_state 4
next_state 3
check [ "$(shells)" = 1 ]
check [ "$(occurrences "$root" "StandIn QorPelara2D: start")" = 3 ]
# A shell without a window: start failed, and the item waits for its process.
h reg set 'HKLM\Software\Handset\ShellStandIn' Mode sz none
h time set 2027-01-10T10:16:00
mark
h kill Pelara2D.exe >/dev/null
next_state 5
check has 'state=5' <<<"$(item_line)"
check [ "$(shells)" = 1 ]
# A reload with the shell up finds it: running, and no second one.
h reg set 'HKLM\Software\Handset\ShellStandIn' Mode sz window
h time set 2027-01-10T10:23:00
mark
h kill Pelara2D.exe >/dev/null
next_state 3
starts="$(occurrences "$root" "StandIn QorPelara2D: start")"
mark
h today reload
next_state 3
check [ "$(shells)" = 1 ]
check [ "$(occurrences "$root" "StandIn QorPelara2D: start")" = "$starts" ]
# Disabled in the Today settings, the item closes the shell with the guard pair.
h today disable Lumetra
wait_count "$root" "StandIn QorPelara2D: close guarded" 1
check has '"Lumetra" dll="\\Windows\\Pelara2DPlugin.dll" order=3 enabled=0 height=- shown=0' <<<"$(h today)"
# Enabled again the shell comes back; the Today screen killed with the item on leaves it running.
mark
h today enable Lumetra
next_state 3
h kill shell32.exe >/dev/null
check [ "$(shells)" = 1 ]
check [ "$(occurrences "$root" "StandIn QorPelara2D: close")" = 1 ]
h stop >/dev/null

[ "$failed" = 0 ] || exit 1
echo "Today screen passed"
