#!/usr/bin/env bash
# End to end: TARVO.exe under wine, as Windows starts it at log-on, watched on the screen.
#   runner.sh BIN_DIR idle|due|second|archive|notice|readonly
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"
case_name=$2

cp "$BIN_DIR/TARVO.exe" "$PROG/"
BACKUP=$WORK/bak
mkdir -p "$BACKUP"
echo alpha >"$WORK/a.txt"
echo beta >"$WORK/b.txt"

FILES=("$WORK/a.txt" "$WORK/b.txt")

# write_ini SCHEDULE DELAY [EXTRA LINES...]: the files of FILES to back up.
write_ini() {
  local schedule=$1 delay=$2 i
  shift 2
  {
    printf '[FILES]\r\nNumber=%s\r\n' "${#FILES[@]}"
    for i in "${!FILES[@]}"; do printf 'Number_%s=%s\r\n' $((i + 1)) "$(winpath "${FILES[$i]}")"; done
    printf '[BACKUP]\r\nPATH=%s\r\n' "$(winpath "$BACKUP")"
    printf '[Option]\r\nOption1=%s\r\nDelay=%s\r\nShowInfo=1\r\n' "$schedule" "$delay"
    for line in "$@"; do printf '%s\r\n' "$line"; done
  } >"$PROG/tarvo.ini"
}
ini() { ini_value "$PROG/tarvo.ini" "$@"; }
# expect_exit PID CODE SECONDS WHAT: the process ends within SECONDS with exit code CODE.
expect_exit() {
  local code=0
  wait_exit "$1" "$3" || code=$?
  ((code != 124)) || fail "$4 did not end"
  expect_eq "exit code of $4" "$code" "$2"
}
# wait_notice BAR: the message box captioned "TARVO" like the bar BAR, once it shows.
wait_notice() { wait_box '^TARVO$' "$1" 20; }
# dismiss_notice BAR: waits for the notice and presses Return on it.
dismiss_notice() {
  local box
  box=$(wait_notice "$1") || fail "no notice shown"
  press_in "$box" Return || fail "the notice stays"
}
# expect_bar_out_of_sight BAR BOX SCREEN: while the notice BOX is up, the bar BAR is hidden, and
# no part of the place where it stood (BAR_X, BAR_Y, BAR_W, BAR_H) shows its black around the
# box on the screenshot SCREEN (the root window is painted grey for this).
expect_bar_out_of_sight() {
  shown "$1" && fail "the bar shows behind the notice"
  geometry "$2"
  local black
  black=$(convert "$3" -fill '#808080' -draw "rectangle $X,$Y $((X + WIDTH - 1)),$((Y + HEIGHT - 1))" \
    -crop "${BAR_W}x${BAR_H}+$BAR_X+$BAR_Y" +repage -fill white +opaque black \
    -format '%[fx:int((1-mean)*w*h+0.5)]' info:)
  expect_eq "black pixels of the bar around the notice" "$black" "0"
}
# paint_root: a grey root window, so that a window of the runner's black stands out from it.
paint_root() {
  convert -size 16x16 xc:'#808080' "$WORK/root.png"
  display -window root "$WORK/root.png" 2>/dev/null
}
listing() { (cd "$BACKUP" && ls | sort | tr '\n' ' '); }

case $case_name in
idle)
  # Backed up today already, once a day: nothing is due.
  write_ini 2 0 "[DATE]" "Year=$(date +%Y)" "Month=$(date +%-m)" "Day=$(date +%-d)"
  before=$(md5sum <"$PROG/tarvo.ini")
  launch TARVO.exe
  w=$(wait_window '^TARVO$') || fail "no window"
  shown=$(now_ms)
  geometry "$w"
  expect_eq "idle box size" "${WIDTH}x$HEIGHT" "120x40"
  # Mapped comes before painted: look a few times while it shows.
  for _ in 1 2 3 4 5 6; do
    grab "$WORK/s.png"
    colour=$(pixel "$WORK/s.png" $((X + 2)) $((Y + 2)))
    [[ $colour == "#FFFFFF" ]] && break
    sleep 0.1
  done
  expect_eq "idle box colour" "$colour" "#FFFFFF"
  shot_from "$WORK/s.png" runner-idle
  wait_gone "$w" 10 || fail "the idle box stays"
  shown_ms=$(($(now_ms) - shown))
  note "shown for $shown_ms ms"
  ((shown_ms >= 500 && shown_ms <= 3000)) || fail "the idle box showed $shown_ms ms, not about a second"
  expect_exit "$LAUNCHED" 3 20 "the idle runner (nothing due)"
  expect_eq "backup folder" "$(listing)" ""
  [[ $(md5sum <"$PROG/tarvo.ini") == "$before" ]] || fail "the settings file changed"
  ;;
due)
  # Every start, three seconds' delay, status shown. A large third file makes the copying last
  # long enough to be photographed.
  if [[ -n $SHOT_DIR ]]; then
    head -c 400M /dev/zero >"$WORK/c.bin"
    FILES+=("$WORK/c.bin")
  fi
  write_ini 1 3
  launch TARVO.exe
  w=$(wait_window '^TARVO$') || fail "no window"
  geometry "$w"
  expect_eq "due bar size" "${WIDTH}x$HEIGHT" "500x40"
  sleep 1.2  # the first tick shows the countdown
  grab "$WORK/s.png"
  expect_eq "due bar colour" "$(pixel "$WORK/s.png" $((X + 400)) $((Y + 36)))" "#000000"
  # The countdown's white text lies right of the picture.
  white=$(convert "$WORK/s.png" -crop "370x20+$((X + 128))+$((Y + 10))" +repage -fill black \
    -opaque black -format '%[fx:maxima.r]' info:)
  [[ $white == 1 ]] || fail "no status text on the bar"
  shot_from "$WORK/s.png" runner-countdown
  if [[ -n $SHOT_DIR ]]; then
    # The pictures before the bar goes show the copying of the large file; the very last may
    # catch the bar being brought to the front and drawn anew, so the one before it is kept.
    while grab "$WORK/next.png" && xdotool search --onlyvisible --name '^TARVO$' | grep -qx "$w"; do
      [[ -f $WORK/last.png ]] && mv "$WORK/last.png" "$WORK/before.png"
      mv "$WORK/next.png" "$WORK/last.png"
      sleep 0.2
    done
    for f in before last; do
      [[ -f $WORK/$f.png ]] && { shot_from "$WORK/$f.png" runner-copying; break; }
    done
  fi
  wait_exit "$LAUNCHED" 60 || fail "the runner did not end well"
  expected="a.txt b.txt "
  [[ -n $SHOT_DIR ]] && expected="a.txt b.txt c.bin "
  expect_eq "backup folder" "$(listing)" "$expected"
  expect_eq "copy of b.txt" "$(cat "$BACKUP/b.txt")" "beta"
  expect_eq "recorded day" "$(ini DATE Day)" "$(date +%-d)"
  ;;
second)
  write_ini 1 6
  launch TARVO.exe
  first=$LAUNCHED
  w=$(wait_window '^TARVO$') || fail "no window"
  launch TARVO.exe
  second=$LAUNCHED
  expect_exit "$second" 4 30 "the second runner (another one busy)"
  kill -0 "$first" 2>/dev/null || fail "the first runner ended before the second"
  count=$(xdotool search --onlyvisible --name '^TARVO$' | wc -l)
  expect_eq "runner windows while the first waits" "$count" "1"
  expect_eq "backup folder while the first waits" "$(listing)" ""
  wait_exit "$first" 60 || fail "the first runner did not end well"
  expect_eq "backup folder" "$(listing)" "a.txt b.txt "
  grep -q "another TARVO runner of this program folder was busy" "$PROG/TARVO.LOG" ||
    fail "the second runner left no line in the log"
  ;;
archive)
  [[ -f $BIN_DIR/UNLHA32.DLL ]] || skip "UNLHA32.DLL is not built"
  command -v lhasa >/dev/null || skip "lhasa is missing"
  cp "$BIN_DIR/UNLHA32.DLL" "$PROG/"
  write_ini 1 0 "LZH=2"
  launch TARVO.exe
  wait_window '^TARVO$' >/dev/null || fail "no window"
  wait_exit "$LAUNCHED" 60 || fail "the runner did not end well"
  archive=$(cd "$BACKUP" && ls | grep -i '\.lzh$' | head -1)
  [[ -n $archive ]] || fail "no archive in the backup folder: $(listing)"
  note "archive $archive"
  lhasa t "$BACKUP/$archive" || fail "lhasa rejects $archive"
  members=$(lhasa l "$BACKUP/$archive" | grep -c -E ' (a|b)\.txt$')
  expect_eq "members" "$members" "2"
  ;;
notice)
  # One listed file is missing and one is a device: the run backs up the rest, records the date,
  # writes TARVO.LOG and ends with one notice captioned "TARVO", dismissed here.
  FILES+=("$WORK/gone.txt")
  write_ini 1 0 "Japanese=1"
  sed -i 's/^Number=3\r$/Number=4\r/' "$PROG/tarvo.ini"
  sed -i 's/^\(Number_3=.*\)$/\1\nNumber_4=NUL\r/' "$PROG/tarvo.ini"
  launch TARVO.exe
  bar=$(wait_window '^TARVO$') || fail "no window"
  paint_root  # now that wine's desktop is up: it paints the root black when it starts
  geometry "$bar"
  BAR_X=$X BAR_Y=$Y BAR_W=$WIDTH BAR_H=$HEIGHT
  box=$(wait_notice "$bar") || fail "no notice shown"
  geometry "$box"
  note "notice box ${WIDTH}x$HEIGHT at $X,$Y; the bar ${BAR_W}x$BAR_H at $BAR_X,$BAR_Y"
  ((HEIGHT > 40)) || fail "the notice is no message box"
  sleep 0.3  # drawn
  grab "$WORK/s.png"
  expect_bar_out_of_sight "$bar" "$box" "$WORK/s.png"
  shot "$box" runner-notice
  # The notice comes after the run record: the date is written while the box is up.
  expect_eq "recorded day while the notice shows" "$(ini DATE Day)" "$(date +%-d)"
  kill -0 "$LAUNCHED" 2>/dev/null || fail "the runner ended before the notice was dismissed"
  press_in "$box" Return || fail "the notice stays"
  expect_exit "$LAUNCHED" 2 30 "the runner (files not backed up)"
  expect_eq "backup folder" "$(listing)" "a.txt b.txt "
  log=$(tr -d '\r' <"$PROG/TARVO.LOG")
  note "log: $log"
  grep -q "every start, copy: 4 listed, 2 backed up, 2 not backed up" <<<"$log" || fail "no run line"
  grep -qF "not backed up: $(winpath "$WORK/gone.txt") (the file does not exist)" <<<"$log" ||
    fail "the missing file is not in the log"
  grep -qF "not backed up: NUL (it is not a regular file" <<<"$log" || fail "NUL is not in the log"
  ;;
readonly)
  # A read-only tarvo.ini, and a folder where the log would go: the files are backed up, the
  # notice says that the settings could not be saved, the log goes to %LOCALAPPDATA%\TARVO, and
  # the runner ends with 1. Nothing is recorded.
  write_ini 1 0 "Japanese=1"
  chmod a-w "$PROG/tarvo.ini"
  mkdir "$PROG/TARVO.LOG"
  before=$(md5sum <"$PROG/tarvo.ini")
  state_logs() { find "$WINEPREFIX/drive_c/users" -ipath '*/TARVO/TARVO.LOG' 2>/dev/null; }
  while read -r old; do [[ -n $old ]] && rm -f "$old"; done < <(state_logs)
  launch TARVO.exe
  bar=$(wait_window '^TARVO$') || fail "no window"
  dismiss_notice "$bar"
  expect_exit "$LAUNCHED" 1 30 "the runner (record not saved)"
  chmod u+w "$PROG/tarvo.ini"
  expect_eq "backup folder" "$(listing)" "a.txt b.txt "
  [[ $(md5sum <"$PROG/tarvo.ini") == "$before" ]] || fail "the settings file changed"
  log_file=$(state_logs | head -1)
  [[ -n $log_file ]] || fail "no log in the user's local application data folder"
  note "log: $log_file"
  log=$(tr -d '\r' <"$log_file")
  grep -q "2 listed, 2 backed up, 0 not backed up" <<<"$log" || fail "no run line: $log"
  grep -q "the run record was not saved" <<<"$log" || fail "the log does not say the record was lost"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: runner $case_name"
