#!/usr/bin/env bash
# The About box of a program on booted handsets: its lines from the program's own version, in
# English and German, at two sizes, painted into the program's window, and ended by the caption's
# OK and, on a Smartphone, by the Back key.
#   revinfo_about.sh HANDSET_TOOL SOURCE_DIR
set -euo pipefail
tool="$1"
source="$2"
work="$(mktemp -d)"
trap 'for r in "$work"/*/; do "$tool" --root "$r" stop >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
refs="$source/tests/references"
. "$source/tests/handset_steps.sh"

painted() { occurrences "$1" "revinfohost.exe: painted"; }
results() { occurrences "$1" "revinfohost.exe: result"; }

# Starts revinfohost with ARGS and waits until the box has painted.
show_box() {
    local root="$1" before
    shift
    before=$(painted "$root")
    "$tool" --root "$root" run revinfohost.exe "$@" >/dev/null
    wait_count "$root" "revinfohost.exe: painted" $((before + 1))
}

# Ends the box by tapping (X, Y) or pressing a key and expects its answer.
expect_result() {
    local root="$1" before="$2" want="$3" what="$4" got
    wait_count "$root" "revinfohost.exe: result" $((before + 1))
    got="$("$tool" --root "$root" log | grep -o 'revinfohost.exe: result [-0-9]*' | tail -1 | sed 's/^revinfohost.exe: //')"
    [ "$got" = "result $want" ] || fail "$what: got [$got] want [result $want]"
}

for size in 480x640 240x320; do
    root="$(make_bare_handset "$size" "about$size")"
    width="${size%x*}"
    # Nothing but the name set: version, build and the notice's last year come from the program.
    show_box "$root" modal --app Pelara2D
    look "$root" "revinfo_$size"
    before=$(results "$root")
    "$tool" --root "$root" tap $((width - width / 11)) $((width / 18))
    expect_result "$root" "$before" 2 "$size: the caption's OK"

    "$tool" --root "$root" reg set 'HKCU\MUI' CurLang dword 00000407 >/dev/null
    show_box "$root" modal --app Kontakte --description "Adressen und Telefonnummern" --years 2007 2009
    look "$root" "revinfo_german_$size"
    "$tool" --root "$root" stop >/dev/null
done

# Painted into the program's own window.
root="$(make_bare_handset 480x640 paint)"
show_box "$root" paint --app Pelara2D --version 2.5 --build 77
look "$root" revinfo_paint_480x640
"$tool" --root "$root" stop >/dev/null

# A Smartphone: the box has a menu bar with "Done", and the Back key ends it with 1.
root="$(make_bare_handset 480x640 smartphone)"
"$tool" --root "$root" reg set 'HKLM\Software\Handset' PlatformType sz SmartPhone >/dev/null
show_box "$root" modal --app Pelara2D
look "$root" revinfo_smartphone_480x640
before=$(results "$root")
"$tool" --root "$root" key back
expect_result "$root" "$before" 1 "the Back key"

exit "$failed"
