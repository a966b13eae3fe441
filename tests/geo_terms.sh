#!/usr/bin/env bash
# The location terms on booted handsets: a query without consent shows the terms dialog on the
# caller's thread (480x640, 240x320 and 800x480 against references); a link opens its page in the
# user's language; Accept writes the consent and the names come; Decline writes none and the query
# answers 0x880000A2; a rotation rebuilds the dialog, whose own check box then serves; with the
# consent given, the Taiwan names, the roaming refusal and a stopped service.
set -euo pipefail
tool="$1"
src="$2"
refs="$src/tests/references"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
source "$src/tests/handset_steps.sh"

dword() {  # ROOT KEY NAME: the value in hex, or none
    local line
    line="$("$tool" --root "$1" reg get "$2" "$3" 2>/dev/null | grep -F "\"$3\"=dword:" || true)"
    [ -n "$line" ] && echo "${line##*dword:}" || echo none
}
answer() {  # ROOT N: geoprobe's Nth city line, once it came
    wait_count "$1" "geoprobe city " "$2"
    "$tool" --root "$1" log | grep -o "geoprobe city .*" | sed -n "$2p"
}

for size in 480x640 240x320 800x480; do
    root="$(make_bare_handset "$size" "h$size")"
    "$tool" --root "$root" reg set 'HKLM\System\State\Connections' Count dword 1 >/dev/null
    "$tool" --root "$root" run geoprobe.exe city 13.405 52.52 >/dev/null
    wait_count "$root" "LoadScene(QorGeoTOS.xml, Scene_" 1
    look "$root" "geotos_terms_$size"
    [ "$size" = 480x640 ] || continue

    # A link, back, Accept (the box left checked): terms, background data and permission 1.
    "$tool" --root "$root" tap 127 335
    wait_count "$root" "StandIn htmlview: navigate" 1
    grep -qxF "navigate	http://location.qor.example/privacy?hl=en_US	\\Windows\\LocationPrivacy.htm" \
        "$root/standins/htmlview.log" || fail "the link opened: $(cat "$root/standins/htmlview.log")"
    look "$root" geotos_link_480x640
    "$tool" --root "$root" tap 240 578
    "$tool" --root "$root" tap 124 578
    got="$(answer "$root" 1)"
    [ "$got" = 'geoprobe city 0x00000000 "Germany" 7 "DE" 2 "Berlin" 6 "Berlin" 6' ] || fail "after Accept: $got"
    [ "$(dword "$root" 'HKLM\SOFTWARE\Google\cll' 'tos accepted')" = 00000001 ] || fail "tos accepted"
    [ "$(dword "$root" 'HKLM\SOFTWARE\Google\cll' 'idle collection')" = 00000001 ] || fail "idle collection"
    [ "$(dword "$root" 'HKLM\SOFTWARE\Google\cll\permission list\services.exe' services.exe)" = 00000001 ] \
        || fail "permission"

    # Asked again with the terms withdrawn: Decline writes 0, 0, 0 and the query is refused.
    "$tool" --root "$root" reg set 'HKLM\SOFTWARE\Google\cll' 'tos accepted' dword 0 >/dev/null
    "$tool" --root "$root" run geoprobe.exe city 13.405 52.52 >/dev/null
    wait_count "$root" "LoadScene(QorGeoTOS.xml, Scene_" 2
    "$tool" --root "$root" tap 354 578
    got="$(answer "$root" 2)"
    [ "${got#geoprobe city }" != "$got" ] && [ "$(echo "$got" | cut -d' ' -f3)" = 0x880000A2 ] \
        || fail "after Decline: $got"
    [ "$(dword "$root" 'HKLM\SOFTWARE\Google\cll' 'idle collection')" = 00000000 ] || fail "idle collection after Decline"
    [ "$(dword "$root" 'HKLM\SOFTWARE\Google\cll\permission list\services.exe' services.exe)" = 00000000 ] \
        || fail "permission after Decline"

    # Turned to 640 x 480 the dialog has no room for the terms: its own box, cleared, then Accept.
    "$tool" --root "$root" run geoprobe.exe city 13.405 52.52 >/dev/null
    wait_count "$root" "LoadScene(QorGeoTOS.xml, Scene_" 3
    "$tool" --root "$root" rotate landscape >/dev/null
    wait_count "$root" "LoadScene(QorGeoTOS.xml, QorGeoTOS_L" 1
    look "$root" geotos_rotated_640x480
    "$tool" --root "$root" tap 32 129
    "$tool" --root "$root" tap 164 431
    got="$(answer "$root" 3)"
    [ "$(echo "$got" | cut -d' ' -f3)" = 0x00000000 ] || fail "after Accept turned: $got"
    [ "$(dword "$root" 'HKLM\SOFTWARE\Google\cll' 'idle collection')" = 00000000 ] || fail "the cleared box"
    "$tool" --root "$root" rotate portrait >/dev/null

    # Consent given: a kit answer without a country name in Taiwan, roaming without leave, no service.
    "$tool" --root "$root" run geoprobe.exe city 121.5654 25.033 >/dev/null
    got="$(answer "$root" 4)"
    [ "$got" = 'geoprobe city 0x00000000 "Taiwan" 6 "TW" 2 "Taipei City" 11 "Taipei" 6' ] || fail "Taiwan: $got"
    "$tool" --root "$root" phone status roaming on >/dev/null
    "$tool" --root "$root" run geoprobe.exe city 13.4 52.5 noroam >/dev/null
    got="$(answer "$root" 5)"
    [ "$(echo "$got" | cut -d' ' -f3)" = 0x000004C6 ] || fail "roaming without leave: $got"
    "$tool" --root "$root" service stop QorGeoSrvc >/dev/null
    "$tool" --root "$root" run geoprobe.exe longlat >/dev/null
    wait_count "$root" "geoprobe longlat " 1
    log="$("$tool" --root "$root" log)"
    grep -q "geoprobe longlat 0x880000A1" <<<"$log" || fail "a stopped service"
done
exit "$failed"
