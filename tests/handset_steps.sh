# Steps of the end-to-end tests that drive a booted handset (sourced). The caller sets tool (the
# handset tool), work (a scratch folder, removed by the caller) and refs (the reference pictures).
failed=0

stamp() { [ -z "${QFW_TRACE:-}" ] || echo "$SECONDS s: $*" >&2; }

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

# A booted handset of the size without the shell (it would come up over the dialogs); extra files
# are copied into \Windows\ first.
make_bare_handset() {
    local size="$1" name="$2" root="$work/$2"
    shift 2
    "$tool" --root "$root" init --size "$size" >/dev/null
    [ $# -eq 0 ] || cp "$@" "$root/fs/Windows/"
    "$tool" --root "$root" reg delete 'HKLM\Init' Launch50 >/dev/null
    "$tool" --root "$root" reg delete 'HKLM\Init' Depend50 >/dev/null
    "$tool" --root "$root" boot >/dev/null
    echo "$root"
}

# Waits (on the log, not by sleeping) until TEXT has appeared N times; 20 s at the most. Counted in
# the raw stream: the log ends its last line only when the next one comes.
wait_count() {
    local root="$1" text="$2" n="$3" fifo="$work/log.fifo"
    rm -f "$fifo"
    mkfifo "$fifo"
    timeout 20 "$tool" --root "$root" log -f >"$fifo" 2>/dev/null &
    local follower=$!
    /usr/bin/python3 -c '
import os, sys
text, want, seen, tail = sys.argv[1].encode(), int(sys.argv[2]), 0, b""
while seen < want:
    chunk = os.read(0, 65536)
    if not chunk:
        sys.exit(1)
    data = tail + chunk
    seen += data.count(text) - tail.count(text)
    tail = data[-(len(text) - 1):] if len(text) > 1 else b""
' "$text" "$n" <"$fifo" || fail "'$text' did not come $n times"
    kill "$follower" 2>/dev/null || true
    wait "$follower" 2>/dev/null || true
}
occurrences() { "$tool" --root "$1" log | grep -o -- "$2" | wc -l || true; }

# Compares a screenshot with its reference; a mismatch keeps the picture beside the build.
look() {
    local root="$1" name="$2"
    stamp "look $name"
    "$tool" --root "$root" screenshot "$work/$name.png"
    if ! cmp -s "$work/$name.png" "$refs/$name.png"; then
        cp "$work/$name.png" "$PWD/$name.actual.png"
        fail "screenshot $name differs from tests/references/$name.png (actual: $PWD/$name.actual.png)"
    fi
}

# The scene host's notifications since the last mark, in order.
notifications() {
    "$tool" --root "$1" log | grep -o 'qfwhost.exe: notify [A-Za-z]* [-0-9 ]*' | sed 's/^qfwhost.exe: notify //;s/ *$//' \
        | tail -n +"$(($2 + 1))" || true
}
count() { notifications "$1" 0 | wc -l; }

expect() {
    local root="$1" mark="$2" what="$3"
    stamp "$what"
    shift 3
    local want got
    want="$(printf '%s\n' "$@")"
    wait_count "$root" "qfwhost.exe: notify " $((mark + $#))
    got="$(notifications "$root" "$mark")"
    [ "$got" = "$want" ] || fail "$what: got [$(echo $got)] want [$(echo $want)]"
}
