#!/usr/bin/env bash
# Boots the default handset at a screen size (480x640 or 240x320) with the shell's real home tab at a fixed time, operator
# and appointment, and checks the screen against its reference; then the soft keys start the phone
# and the camera, an appointment begins as the time passes it, and the power monitor hears a
# suspend. On a mismatch the picture taken is kept in home-tab-mismatch/.
set -euo pipefail
tool="$1"
size="$2"
reference="$(cd "$(dirname "$0")" && pwd)/references/home_tab_$size.png"
root="$(mktemp -d)/phone"
trap '"$tool" --root "$root" stop >/dev/null 2>&1; rm -rf "$(dirname "$root")"' EXIT
h() { "$tool" --root "$root" "$@"; }

# Waits until a line with the text is in the handset's log (the log is followed, not polled).
wait_log() {
  local line
  coproc follow { exec "$tool" --root "$root" log -f; }
  while IFS= read -r -t 20 line <&"${follow[0]}"; do
    if [[ $line == *"$1"* ]]; then
      kill "$follow_PID"
      wait "$follow_PID" 2>/dev/null || true
      return 0
    fi
  done
  kill "$follow_PID" 2>/dev/null || true
  wait "$follow_PID" 2>/dev/null || true
  echo "no \"$1\" in the log" >&2
  return 1
}

h init --size "$size" >/dev/null
h time set 2027-03-04T09:41:05
h phone operator "Pelara Mobile"
h calendar add 2027-03-04T10:30 2027-03-04T11:00 "Design review" --location "Room 4" >/dev/null
# No download: the weather area stays as it is without one.
h reg set 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' AutoDownload dword 0
h boot >/dev/null
wait_log "QorHome HomeWidget::ShowMenuBar(1)"
# The intro flip has played and the clock looked at the weather after it.
wait_log "Pelara2D ClockBtn::UpdateWeather() End: No auto download"
h screenshot "$root/screen.png"
if ! cmp -s "$root/screen.png" "$reference"; then
  mkdir -p home-tab-mismatch
  cp "$root/screen.png" "home-tab-mismatch/home_tab_$size.actual.png"
  cp "$reference" "home-tab-mismatch/home_tab_$size.expected.png" 2>/dev/null || true
  echo "the screen differs from $reference; see $(pwd)/home-tab-mismatch" >&2
  exit 1
fi

h key soft1
wait_log "StandIn cprog: start"
h key soft2
wait_log "StandIn camera: start	/i"

# The appointment's start passes: the calendar's publisher makes it the current one.
h time set 2027-03-04T10:30:30
wait_log "calsvc: published"
h reg get 'HKCU\System\State\Appointments' Current | grep -c 'dword:00000001' >/dev/null

[[ "$(h power suspend)" == "suspend sent to 1 program" ]]
wait_log "CPowerMonitorMgr::fnWaitPowerMsgQue+DeviceSusspending(200000)"
h power resume >/dev/null
wait_log "CPowerMonitorMgr::fnWaitPowerMsgQue+DeviceWakeUp(10000)"
echo "home tab passed ($size)"
