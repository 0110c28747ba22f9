# Sourced by the tests that play on a virtual display: waiting for the display, for a condition,
# and for a player to end.

# Waits for the Xvfb started as $xvfb with -displayfd writing to "$work/display", then points
# DISPLAY at it; skips the test (the caller's `skip`) when Xvfb cannot start.
wait_for_display() {
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || skip "Xvfb cannot start: $(tail -n 1 "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || skip "Xvfb did not start within 10 s"
  export DISPLAY=:$(head -n 1 "$work/display")
}

# Waits (at most 20 s) until the command succeeds.
eventually() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Waits (at most 20 s) for the player to end; sets `status` to its exit code ("still running"
# when it did not end). In the caller's shell, not a subshell: only the parent can wait for it.
ended() {
  status="still running"
  for _ in $(seq 200); do
    if ! kill -0 "$1" 2>/dev/null; then
      status=0
      wait "$1" || status=$?
      return 0
    fi
    sleep 0.1
  done
}
