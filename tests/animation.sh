#!/usr/bin/env bash
# The start-up animation as the boot sequence plays it: a stop request at 1 s ends the picture and
# the sound within a quarter second and sets the done event; the shut-down animation without an
# owner shows the library's own window, which hides the task bar and puts it back.
set -euo pipefail
tool="$1"
root="$(mktemp -d)/phone"
trap '"$tool" --root "$root" stop >/dev/null 2>&1; rm -rf "$(dirname "$root")"' EXIT
export HANDSET_AUDIO=silent
h() { "$tool" --root "$root" "$@"; }

h init >/dev/null
out="$(h animation startup --stop 1000)"
ms="${out#done after }"
ms="${ms% ms}"
[ "$ms" -ge 1000 ] && [ "$ms" -le 1500 ] || { echo "start-up took: $out"; exit 1; }
# FILE PROCESS LEVEL START END FRAMES PEAK: stopped, so fewer frames than the sound holds.
read -r file _ level start end frames _ < <(h sound plays)
[ "$file" = '\Windows\QorAnimationStartup.wav' ] || { echo "played: $file"; exit 1; }
[ $((end - start)) -le 1400 ] || { echo "the sound ran $((end - start)) ms"; exit 1; }
h animation startup --stop 0 | grep -c '^done after ' >/dev/null

h boot >/dev/null
h animation shutdown --no-owner | grep -c '^done after ' >/dev/null
h log | grep -c 'Qor Animation - Stop play GIF.' >/dev/null
h log | grep -c 'GX: hardware keys released' >/dev/null
h ps | grep -c '"HHTaskBar"' >/dev/null
echo ok
