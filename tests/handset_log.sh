# Sourced by the tests' scripts, which set $tool (the handset tool) and $root (the handset).
# wait_log TEXT: waits until a line with the text is in the handset's log (the log is followed, not
# polled); fails after 20 s without one.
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
