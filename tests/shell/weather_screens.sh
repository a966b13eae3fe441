#!/usr/bin/env bash
# Boots a new 480 x 640 handset with the default image (the shell, the web stand-in of the forecast
# partner, three provisioned cities) and goes through the weather tab as a person does: the first
# start names the cities from the city file, "Download" on the soft key fetches every city with the
# blinking progress, the page shows the city, its temperature, five day tiles and how long ago;
# Celsius follows the setting; without a data connection the failure text shows for five seconds,
# then the kept forecast. Each screen is checked against its reference picture; on a mismatch the
# picture taken is kept beside the reference in weather-screens-mismatch/ (UPDATE=1 writes the
# references instead).
set -euo pipefail
tool="$1"
references="$(cd "$(dirname "$0")" && pwd)/references"
root="$(mktemp -d)/phone"
trap '"$tool" --root "$root" stop >/dev/null 2>&1; rm -rf "$(dirname "$root")"' EXIT
h() { "$tool" --root "$root" "$@"; }

h init --size 480x640 >/dev/null
h data wifi on >/dev/null
h reg set 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' Celsius dword 0
# Fixed current conditions (sunny, no rain animation) for the three cities.
h forecast set US1007 72 1 >/dev/null
h forecast set GB1007 50 6 >/dev/null
h forecast set TW1007 31 2 >/dev/null

# Waits until the log holds the text at least N times (the log is followed, not polled), with no
# line for SECONDS (30) at the most.
wait_log() {
  local text="$1" want="${2:-1}" seconds="${3:-30}" seen=0 line
  coproc follow { exec "$tool" --root "$root" log -f; }
  while IFS= read -r -t "$seconds" line <&"${follow[0]}"; do
    if [[ $line == *"$text"* ]]; then
      seen=$((seen + 1))
      if ((seen >= want)); then
        kill "$follow_PID"
        wait "$follow_PID" 2>/dev/null || true
        return 0
      fi
    fi
  done
  kill "$follow_PID" 2>/dev/null || true
  wait "$follow_PID" 2>/dev/null || true
  echo "no \"$text\" ($want times) in the log" >&2
  return 1
}
count_log() { h log | grep -cF "$1" || true; }

check_screen() {
  local name="$1" shot="$root/$1.png"
  h screenshot "$shot"
  if [[ ${UPDATE:-0} == 1 ]]; then
    cp "$shot" "$references/weather_$name.png"
  elif ! cmp -s "$shot" "$references/weather_$name.png"; then
    mkdir -p weather-screens-mismatch
    cp "$shot" "weather-screens-mismatch/weather_$name.actual.png"
    cp "$references/weather_$name.png" "weather-screens-mismatch/weather_$name.expected.png" 2>/dev/null || true
    echo "the $name screen differs from its reference; see $(pwd)/weather-screens-mismatch" >&2
    exit 1
  fi
}

h boot >/dev/null
wait_log "QorHome WeatherWidget::Initialize End"
wait_log "StandIn HHTaskBar: start"
# The first start named the provisioned cities from the English city file.
h reg get 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\1' Location | grep -c '; text: London' >/dev/null
h reg get 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' BootUp | grep -c 'dword:00000000' >/dev/null

# To the weather tab: the cities have no forecast yet.
h reg set 'HKLM\SOFTWARE\Qor\Pelara2D' MoveToWidget dword 5
wait_log "QorHome RunFadeIn() End"
check_screen nodata

# "Download" on the left soft key: every city, the progress blinking, then the page.
updating=$(count_log "WeatherWidget::SetState() State 1")
ready=$(count_log "WeatherWidget::Render() State 2")
h key soft1
wait_log "WeatherWidget::SetState() State 1" $((updating + 1))
wait_log "Query weather data from vendor complete"
wait_log "WeatherWidget::Render() State 2" $((ready + 1))
h reg get 'HKLM\SOFTWARE\Qor\Pelara2D\Weather' Status | grep -c '"Status"=dword:00000002' >/dev/null
h reg get 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\0' CurrentTemp | grep -c '; text: 72$' >/dev/null
check_screen ready

# Celsius through the setting: 72 becomes 22.
ready=$(count_log "WeatherWidget::Render() State 2")
h reg set 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' Celsius dword 1
wait_log "WeatherWidget::Render() State 2" $((ready + 1))
check_screen celsius
h reg set 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' Celsius dword 0
wait_log "OnTempFormatChange() End" 2

# No data connection: the connection manager gives up after its two passes of 30 seconds; the
# failure text shows for five seconds, then the kept forecast.
h data wifi off >/dev/null
failed=$(count_log "WeatherWidget::Render() State 3")
ready=$(count_log "WeatherWidget::SetState() State 2")
h key soft1
wait_log "WeatherWidget::Render() State 3" $((failed + 1)) 300
check_screen failed
wait_log "QorHome SwitchingThread() End"
wait_log "WeatherWidget::SetState() State 2" $((ready + 1))
h reg get 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\0' CurrentTemp | grep -c '; text: 72$' >/dev/null

stopped="$(h stop)"
grep -q 'closed [0-9]* \\Windows\\Pelara2D.exe' <<<"$stopped"
echo "weather screens passed"
