#!/bin/sh
# Runs one test process on a fresh handset of its own. The root is chosen before the program
# starts, because libraries read it while they load (a logger reading its settings), before main.
root=$(mktemp -d "${TMPDIR:-/tmp}/handset-test-XXXXXX") || exit 2
# Test processes also find the programs and modules that only tests start.
HANDSET_ROOT=$root HANDSET_TEST_CHILD=1 HANDSET_TEST_PROGRAMS="$(dirname "$1")/handset-test-programs.tsv" "$@"
rc=$?
[ -n "$KEEP_HANDSET" ] || rm -rf "$root"
exit $rc
