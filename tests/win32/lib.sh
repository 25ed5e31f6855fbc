# Shared by the end-to-end tests of the Windows programs: a display, wine, a program folder of
# the test's own, and helpers that wait for the programs' windows, click into them, read the
# settings file and take screenshots. Sourced with the folder of the built programs as $1.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
BIN_DIR=$(cd "$1" && pwd)
# Screenshots go where TARVO_SCREENSHOT_DIR says (docs/ when refreshing the README's pictures).
SHOT_DIR=${TARVO_SCREENSHOT_DIR:-}

skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  grep -h -A12 '^Unhandled' "${WORK:-/nonexistent}/wine.log" 2>/dev/null
  # What the screen showed, for the one who reads the failure.
  [[ -n $SHOT_DIR ]] && import -window root "$SHOT_DIR/failure-$(basename "$0" .sh)-${case_name:-}.png" 2>/dev/null
  exit 1
}
note() { echo "-- $*"; }

command -v xdotool >/dev/null || skip "xdotool is missing"
command -v wine >/dev/null || skip "wine is missing"

# A display and a wine prefix of these tests alone (they run one at a time), so the mouse, the
# keyboard and the window searches meet no other suite's windows.
BUILD_DIR=$(cd "$BIN_DIR/.." && pwd)
export WINEPREFIX=${TARVO_E2E_WINEPREFIX:-$BUILD_DIR/wineprefix-e2e}
# TARVO_WINE_DPI: the screen's density (wine's LogPixels), in a prefix of its own; 96 otherwise.
DPI=${TARVO_WINE_DPI:-96}
((DPI != 96)) && WINEPREFIX=$WINEPREFIX-dpi$DPI
# px DESIGNED: a length of the 96-DPI design on this screen, as the programs scale it.
px() { echo $((($1 * DPI + 48) / 96)); }
XVFB_PID=""
if command -v Xvfb >/dev/null; then
  for n in $(seq 130 170); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      sleep 0.1
    done
    break
  done
fi
[[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1 || skip "no X display (Xvfb) for wine's windows"
source "$root/scripts/wine-env.sh"
(flock 9 && wine_prepare) 9>"$WINEPREFIX.lock"

# Without a window manager, wine would wait for one to withdraw each managed window it hides;
# windows of its own keep the runs short and draw their frames. The Japanese menu and message
# texts need a Japanese face linked to the dialog font, as on a Western Windows.
prefix_setup() {
  grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null ||
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A program that crashes ends at once, with its backtrace in the test's output.
  grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null ||
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  if ((DPI != 96)) && ! grep -qi "\"LogPixels\"=dword:$(printf '%08x' "$DPI")" "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DPI" /f >/dev/null 2>&1
  fi
  if ! grep -q '^"Tahoma"=str(7):"ipagp' "$WINEPREFIX/system.reg" 2>/dev/null; then
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
    for face in Tahoma 'MS Shell Dlg' 'MS Sans Serif'; do
      wine reg add "$key" /v "$face" /t REG_MULTI_SZ /d 'ipagp.ttf,IPAPGothic' /f >/dev/null 2>&1
    done
  fi
}
prefix_setup

WORK=$(mktemp -d)
PROG=$WORK/prog
mkdir -p "$PROG"
STARTED=()
cleanup() {
  for pid in "${STARTED[@]}"; do kill "$pid" 2>/dev/null; done
  wineserver -k 2>/dev/null  # the prefix is ours; its desktop belongs to our display
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# The wine name of a path of this machine (wine maps / to drive Z:).
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# launch EXE: starts a program of the program folder in it; its process id is in $LAUNCHED.
launch() {
  (cd "$PROG" && exec wine "$1" >>"$WORK/wine.log" 2>&1) &
  LAUNCHED=$!
  STARTED+=("$LAUNCHED")
}

# wait_window NAME-REGEX [SECONDS]: the id of the first visible window so named.
wait_window() {
  local name=$1 limit=${2:-60} w
  local until=$(($(now_ms) + limit * 1000))
  while (($(now_ms) < until)); do
    w=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
    [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}

# wait_gone ID [SECONDS]: true once the window is no longer shown.
wait_gone() {
  local id=$1 limit=${2:-30}
  local until=$(($(now_ms) + limit * 1000))
  while (($(now_ms) < until)); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.05
  done
  return 1
}

# wait_exit PID [SECONDS]: the process's exit status, or 124 when it is still running.
wait_exit() {
  local pid=$1 limit=${2:-60}
  local until=$(($(now_ms) + limit * 1000))
  while kill -0 "$pid" 2>/dev/null && (($(now_ms) < until)); do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && return 124
  wait "$pid"
}

# geometry ID: sets X, Y, WIDTH and HEIGHT of the window (frame included).
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

# grab FILE: the whole screen now.
grab() { import -window root "$1"; }

# pixel FILE X Y: the colour there, as #RRGGBB.
pixel() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}

# shot ID NAME: a screenshot of the window as NAME.png in the screenshot folder, if one is set.
shot() {
  [[ -n $SHOT_DIR ]] || return 0
  mkdir -p "$SHOT_DIR"
  geometry "$1"
  grab "$WORK/screen.png"
  convert "$WORK/screen.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$SHOT_DIR/$2.png"
  note "screenshot $SHOT_DIR/$2.png"
}

# shot_from SCREEN NAME: the same from a screenshot taken before, of the window measured last.
shot_from() {
  [[ -n $SHOT_DIR ]] || return 0
  mkdir -p "$SHOT_DIR"
  convert "$1" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$SHOT_DIR/$2.png"
  note "screenshot $SHOT_DIR/$2.png"
}

# ini_value FILE SECTION KEY: the value, or <missing>.
ini_value() {
  awk -v s="[$2]" -v k="$3" '
    { sub(/\r$/, "") }
    /^\[/ { in_s = (tolower($0) == tolower(s)); next }
    in_s && index($0, "=") { key = substr($0, 1, index($0, "=") - 1)
      if (tolower(key) == tolower(k)) { print substr($0, index($0, "=") + 1); found = 1; exit } }
    END { if (!found) print "<missing>" }' "$1"
}

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() { [[ "$2" == "$3" ]] || fail "$1: '$2', expected '$3'"; note "$1: $2"; }

# wait_box NAME-REGEX [NOT-ID] [SECONDS]: the id of the first visible window so named other than
# NOT-ID (the program's own window when its message boxes share its caption), once one shows.
wait_box() {
  local name=$1 not=${2:-none} limit=${3:-20} w
  local until=$(($(now_ms) + limit * 1000))
  while (($(now_ms) < until)); do
    w=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | grep -vx "$not" | head -1)
    [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# press_in ID KEY: presses KEY in the window ID (a message box: Return takes its default button)
# and waits until the window has gone.
press_in() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key --window "$1" "$2"
  wait_gone "$1" 10
}

# shown ID: true while the window is mapped and viewable.
shown() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"; }


# box_text CAPTION: the texts of the message box so captioned, a line each (wine's X window
# shows only the caption: tests/win32/WindowText.cpp reads its controls).
box_text() {
  local reader=$BUILD_DIR/tests/window_text.exe
  [[ -f $reader ]] || fail "$reader is not built"
  wine "$reader" "$1" 2>>"$WORK/wine.log" | tr -d '\r'
}
