# Sourced by the tests that play on a virtual display. Waits for the Xvfb started as $xvfb with
# -displayfd writing to "$work/display", then points DISPLAY at it; skips the test (the caller's
# `skip`) when Xvfb cannot start.
wait_for_display() {
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || skip "Xvfb cannot start: $(tail -n 1 "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || skip "Xvfb did not start within 10 s"
  export DISPLAY=:$(head -n 1 "$work/display")
}
