# Sourced by the scripts that need a display: starts an Xvfb of our own unless one is given, and
# stops it when the calling script exits.
xvfb_start() {
  if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 120); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    TARVO_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      sleep 0.1
    done
    # Keep whatever the calling script already does at exit.
    local previous
    previous=$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//")
    trap "kill $TARVO_XVFB_PID 2>/dev/null || true; ${previous}" EXIT
    return 0
  done
  echo "xvfb: no free display" >&2
  return 1
}
