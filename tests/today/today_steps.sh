# Steps of the Today screen's end-to-end tests (sourced after tests/handset_steps.sh). The caller
# sets tool, work and root (the handset in use).
h() { "$tool" --root "$root" "$@"; }
check() { "$@" || fail "line ${BASH_LINENO[0]}: $*"; }
has() { grep "$@" >/dev/null; }

# A program table that stands the shell stand-in in for \Windows\Pelara2D.exe (extra lines first).
tests_table="$(dirname "$tool")/handset-test-programs.tsv"
standin="$(grep '^QorPelara2D.exe	' "$tests_table" | cut -f2)"
stand_in_table() {
    { printf 'Pelara2D.exe\t%s\n' "$standin"; printf '%s\n' "$@"; cat "$tests_table"; } >"$work/programs.tsv"
    export HANDSET_TEST_PROGRAMS="$work/programs.tsv"
}

state_count() { occurrences "$root" "\[CPelara2DPlugin::State\] $1"; }
# mark counts the item's changes into each state; next_state STATE waits for one more since then.
declare -A marks
mark() { for s in 1 2 3 4 5; do marks[$s]="$(state_count $s)"; done; }
next_state() { wait_count "$root" "[CPelara2DPlugin::State] $1" $((${marks[$1]} + 1)); }
