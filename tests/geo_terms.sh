#!/usr/bin/env bash
# The location terms on booted handsets: a query without consent shows the terms dialog on the
# caller's thread (480x640, 240x320 and 800x480 against references); a link opens its page in the
# user's language; Accept writes the consent and the names come; Decline writes none and the query
# answers 0x880000A2.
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
done
exit "$failed"
