# Sourced by the display suites, after they have set tmp (a folder removed on
# exit), xvfb_pid (killed on exit) and fail. start_xvfb WxHxD starts Xvfb at
# 96 dots per inch and sets display (":N") once it accepts connections.
start_xvfb() {
  # Xvfb picks a free display itself and writes its number to fd 3 once it
  # accepts connections. -noreset: otherwise the server resets as its last
  # client leaves, and a program started in that moment finds no display.
  Xvfb -displayfd 3 -noreset -screen 0 "$1" -dpi 96 -nolisten tcp \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; fail "Xvfb ended at start"; }
    sleep 0.1
  done
  [ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start within 10 s"; }
  display=":$(tr -d '[:space:]' <"$tmp/display")"
}
