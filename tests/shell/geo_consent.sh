#!/usr/bin/env bash
# A fresh phone with the shell: the home clock's first weather download asks for the location terms
# (the dialog over the shell, against its reference); Accept stores the consent, refreshes the
# location kit and lets the query go on to the geo service; the next download, after a restart,
# asks no more.
set -euo pipefail
tool="$1"
src="$2"
refs="$src/tests/references"
work="$(mktemp -d)"
root="$work/phone"
trap '"$tool" --root "$root" stop >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
source "$src/tests/handset_steps.sh"
h() { "$tool" --root "$root" "$@"; }

h init --size 480x640 >/dev/null
h data cellular on >/dev/null
# The link is up before the shell starts, so that the geo service finds a data connection.
h reg set 'HKLM\System\State\Connections' Count dword 1
# A download at the intro flip, as "update now" asks for one.
h reg set 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' UpdateNow dword 1
h boot >/dev/null
wait_count "$root" "LoadScene(QorGeoTOS.xml, Scene_P" 1
look "$root" geotos_terms_480x640
h tap 124 578 >/dev/null
wait_count "$root" "Query weather data from vendor" 1
cll="$(h reg get 'HKLM\SOFTWARE\Google\cll')"
grep -qxF '"tos accepted"=dword:00000001' <<<"$cll" || fail "terms not stored"
grep -qxF '"services.exe"=dword:00000001' <<<"$cll" || fail "permission not stored"
kit="$(cat "$root/standins/CLL0.log")"
# The kit lists every program it permits, the geo service's host among them.
consented='^consent	tos	\([^	]*,\)\?services\.exe\(,[^	]*\)\?$'
grep -q "$consented" <<<"$kit" || fail "the kit was not refreshed: $kit"
after="$(sed -n "/$consented/,\$p" <<<"$kit")"
grep -q "^2	services.exe	status" <<<"$after" || fail "no network position asked after Accept"

h stop >/dev/null
h reg set 'HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings' UpdateNow dword 1
h boot >/dev/null
wait_count "$root" "Query weather data from vendor" 2
[ "$(occurrences "$root" "LoadScene(QorGeoTOS.xml, Scene_P")" -eq 1 ] || fail "the terms were asked again"
exit "$failed"
