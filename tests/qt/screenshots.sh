#!/usr/bin/env bash
# Takes the screenshots of the Linux programs on the Qt backend that docs/ shows: the runner's
# counting bar and idle box, and TarvoCTR's pages, folder chooser and About box, each on a fresh
# Xvfb screen (no window manager, so windows have no frames); TarvoCTR's first page also at a
# scale of 1.5.
#   tests/qt/screenshots.sh [BIN_DIR]     (default build/linux/bin)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=${1:-$root/build/linux/bin}
docs=$root/docs
mkdir -p "$docs"
source "$root/scripts/xvfb-env.sh"
DISPLAY='' xvfb_start
unset QT_QPA_PLATFORM TARVO_UI

work=$(mktemp -d)
trap 'rm -rf "$work"; kill ${TARVO_XVFB_PID:-} 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$work/prog" "$work/bak" "$work/run" && chmod 700 "$work/run"
cp "$bin/TarvoCTR" "$work/prog/"
[[ -x $bin/TARVO ]] && cp "$bin/TARVO" "$work/prog/"
[[ -f $bin/Tarvo.html ]] && cp "$bin/Tarvo.html" "$work/prog/"
printf 'alpha\n' >"$work/a.txt"
printf 'beta\n' >"$work/b.txt"

runner_ini() {  # runner_ini DELAY SCHEDULE [extra lines]
  local delay=$1 schedule=$2; shift 2
  {
    printf '[FILES]\r\nNumber=2\r\nNumber_1=%s\r\nNumber_2=%s\r\n' "$work/a.txt" "$work/b.txt"
    printf '[BACKUP]\r\nPATH=%s\r\n' "$work/bak"
    printf '[Option]\r\nOption1=%s\r\nDelay=%s\r\nShowInfo=1\r\n[Form]\r\nLocation=0\r\n' "$schedule" "$delay"
    for line in "$@"; do printf '%s\r\n' "$line"; done
  } >"$work/prog/tarvo.ini"
}
read -r sw sh < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
shot_bar() {  # shot_bar WIDTH FILE: the centred bar of WIDTH x 40
  import -window root -crop "${1}x40+$(((sw - $1) / 2))+$(((sh - 40) / 2))" +repage "$docs/$2"
}

# The runner counting its delay down, then its white box when nothing is due (when it is built).
if [[ -x $work/prog/TARVO ]]; then
runner_ini 5 1
"$work/prog/TARVO" & pid=$!
sleep 2.5
shot_bar 500 qt-runner-countdown.png
wait $pid
runner_ini 0 2 '[DATE]' "Year=$(date +%Y)" "Month=$((10#$(date +%m)))" "Day=$((10#$(date +%d)))"
"$work/prog/TARVO" & pid=$!
xdotool search --sync --onlyvisible --limit 1 --name '^TARVO$' >/dev/null
sleep 0.2
shot_bar 120 qt-runner-idle.png
wait $pid || (($? == 3))  # 3: nothing was due
rm -f "$work/prog/tarvo.ini" "$work/bak"/*
fi

# TarvoCTR with two files and archives on, so every control of the pages shows: each page in
# Japanese, the folder chooser and the About box, then each page in English.
{
  printf '[FILES]\r\nNumber=2\r\nNumber_1=%s\r\nNumber_2=%s\r\n' "$work/a.txt" "$work/b.txt"
  printf '[BACKUP]\r\nPATH=%s\r\n[Option]\r\nOption1=2\r\nLZH=2\r\nSFX=1\r\nShowInfo=1\r\n' "$work/bak"
} >"$work/prog/tarvo.ini"
"$work/prog/TarvoCTR" & pid=$!
win=$(xdotool search --sync --limit 1 --name '^TARVO Control$')
sleep 1
xdotool windowfocus "$win"
# show_tab N: a click on tab N (0..3); these points lie on the tabs in both languages.
tab_x=(50 138 225 309)
show_tab() {
  xdotool mousemove --window "$win" "${tab_x[$1]}" 47 click 1
  sleep 0.4
}
pages=(backup option1 option2 option3)
for n in 0 1 2 3; do
  show_tab "$n"
  import -window "$win" "$docs/qt-tarvoctr-${pages[$n]}.png"
done
show_tab 0
xdotool key --window "$win" alt+f c
dialog=$(xdotool search --sync --onlyvisible --limit 1 --name '^Back Up Folder$')
sleep 1
import -window "$dialog" "$docs/qt-tarvoctr-folder.png"
xdotool mousemove --window "$dialog" 183 351 click 1
sleep 0.5
xdotool windowfocus "$win"
xdotool key --window "$win" alt+h a
about=$(xdotool search --sync --onlyvisible --limit 1 --name '^Version Information$')
sleep 0.5
import -window "$about" "$docs/qt-tarvoctr-about.png"
xdotool key Return
sleep 0.5
xdotool windowfocus "$win"
xdotool key --window "$win" alt+f j
sleep 0.5
for n in 0 1 2 3; do
  show_tab "$n"
  import -window "$win" "$docs/qt-tarvoctr-en-${pages[$n]}.png"
done
show_tab 0
height=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^HEIGHT=//p')
xdotool mousemove --window "$win" 247 $((height - 338 + 316)) click 1
wait $pid || echo "TarvoCTR ended with $?" >&2

# The first page again at a desktop scale of 1.5 (QT_SCALE_FACTOR), in Japanese, then English.
{
  printf '[FILES]\r\nNumber=2\r\nNumber_1=%s\r\nNumber_2=%s\r\n' "$work/a.txt" "$work/b.txt"
  printf '[BACKUP]\r\nPATH=%s\r\n[Option]\r\nOption1=2\r\nLZH=2\r\nSFX=1\r\nShowInfo=1\r\n' "$work/bak"
} >"$work/prog/tarvo.ini"
QT_SCALE_FACTOR=1.5 "$work/prog/TarvoCTR" & pid=$!
win=$(xdotool search --sync --onlyvisible --limit 1 --name '^TARVO Control$')
sleep 1
xdotool windowfocus "$win"
import -window "$win" "$docs/qt-tarvoctr-backup-1.5x.png"
xdotool key --window "$win" alt+f j
sleep 0.5
import -window "$win" "$docs/qt-tarvoctr-en-backup-1.5x.png"
height=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^HEIGHT=//p')
xdotool mousemove --window "$win" $((247 * 3 / 2)) $((height - (338 - 316) * 3 / 2)) click 1
wait $pid || echo "TarvoCTR ended with $?" >&2
ls -l "$docs"/qt-*.png
