#!/usr/bin/env bash
# End to end: TarvoCTR.exe under wine, worked with the mouse and keyboard through xdotool.
#   control.sh BIN_DIR first-start|tour|windows-folder|shortcut|missing-keep|missing-replace|help-fails|window-manager|front-page
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"
case_name=$2

cp "$BIN_DIR/TarvoCTR.exe" "$PROG/"
[[ -f $BIN_DIR/TARVO.exe ]] && cp "$BIN_DIR/TARVO.exe" "$PROG/"

# The settings file, whatever the letter case of its name.
ini_file() {
  local f
  f=$(ls "$PROG" | grep -i '^tarvo\.ini$' | head -1)
  [[ -n $f ]] && echo "$PROG/$f"
}
ini() {
  local f
  f=$(ini_file) || { echo "<no file>"; return; }
  ini_value "$f" "$@"
}

# The main window and the screen position of its client area (CX, CY): the client area is
# 492 x 338 designed pixels, with an even frame and the title and menu bars above it.
open_main() {
  launch TarvoCTR.exe
  MAIN=$(wait_window '^TARVO Control$') || fail "no main window"
  sleep 0.5
  client_of "$MAIN" 492 338
}
# client_of ID WIDTH HEIGHT: CX, CY of the window whose client area is WIDTH x HEIGHT designed
# pixels.
client_of() {
  geometry "$1"
  local border=$(((WIDTH - $(px "$2")) / 2))
  CX=$((X + border))
  CY=$((Y + HEIGHT - $(px "$3") - border))
}
# click_client X Y [COUNT]: clicks at a point of the client area, in designed pixels.
click_client() {
  xdotool mousemove $((CX + $(px "$1"))) $((CY + $(px "$2"))) click --repeat "${3:-1}" --delay 80 1
  sleep 0.4
}
click_end_button() { click_client 247 316; }  # EndB, 79 x 25 at 208, 304
# Shows page N (0..3): a click on the first tab, then the arrow keys of the tab control.
show_page() {
  click_client 40 22
  click_client 40 22
  local i
  for ((i = 0; i < $1; i++)); do
    xdotool key Right
    sleep 0.3
  done
  sleep 0.3
}

# Settings whose backup folder and second file are missing now (an unplugged drive): the
# question about them comes before the main window.
write_missing_ini() {
  echo alpha >"$WORK/a.txt"
  printf '[FILES]\r\nNumber=2\r\nNumber_1=%s\r\nNumber_2=%s\r\n[BACKUP]\r\nPATH=%s\r\n[Option]\r\nJapanese=1\r\n' \
    "$(winpath "$WORK/a.txt")" "$(winpath "$WORK/usb/letter.txt")" "$(winpath "$WORK/usb/bak")" \
    >"$PROG/tarvo.ini"
}
# answer_missing BUTTON-X: waits for the question (520 x 262 client pixels, captioned as the
# main window), clicks the button centred at BUTTON-X, 236 of its client area, and waits for the
# main window.
answer_missing() {
  launch TarvoCTR.exe
  local box
  box=$(wait_window '^TARVO Control$') || fail "no question about what is missing"
  sleep 0.5
  client_of "$box" 520 262
  ((CX - X >= 0 && CX - X < 20)) || fail "the first window is ${WIDTH}x$HEIGHT, not the question"
  shot "$box" control-missing
  click_client "$1" 236
  wait_gone "$box" 10 || fail "the question stays"
  MAIN=$(wait_window '^TARVO Control$') || fail "no main window after the question"
  sleep 0.5
  client_of "$MAIN" 492 338
}

# wine's Startup folder ("StartUp" in wine's own spelling).
startup_folder() {
  local user=${USER:-$(id -un)}
  local programs="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  local name
  name=$(ls "$programs" 2>/dev/null | grep -ix startup | head -1)
  echo "$programs/${name:-Startup}"
}

case $case_name in
first-start)
  # No settings file: closing at once writes the defaults.
  open_main
  click_end_button
  wait_exit "$LAUNCHED" 30 || fail "TarvoCTR did not end"
  [[ -n $(ini_file) ]] || fail "no settings file written"
  windows_files=0
  for f in win.ini system.ini; do
    [[ -n $(ls "$WINEPREFIX/drive_c/windows" | grep -ix "$f") ]] && windows_files=$((windows_files + 1))
  done
  expect_eq "FILES Number" "$(ini FILES Number)" "$windows_files"
  expect_eq "BACKUP PATH" "$(ini BACKUP PATH)" "$(winpath "$PROG")"
  expect_eq "schedule" "$(ini Option Option1)" "2"
  expect_eq "archives" "$(ini Option LZH)" "0"
  expect_eq "delay" "$(ini Option Delay)" "0"
  expect_eq "show info" "$(ini Option ShowInfo)" "0"
  expect_eq "English" "$(ini Option Japanese)" "0"
  expect_eq "bar location" "$(ini Form Location)" "0"
  expect_eq "archive maximum" "$(ini Option MAX)" "7"
  expect_eq "own version" "$(ini Version TARVO_CTR)" "0.1.2"
  ;;
tour)
  # Every page in Japanese; a double click on the window's free area switches to English, which
  # is stored; the next start opens in English, and every page is seen again. Archives are on,
  # so the archive controls of Option 2 show too.
  echo alpha >"$WORK/a.txt"
  mkdir -p "$WORK/bak"
  printf '[FILES]\r\nNumber=1\r\nNumber_1=%s\r\n[BACKUP]\r\nPATH=%s\r\n[Option]\r\nLZH=2\r\nSFX=1\r\n' \
    "$(winpath "$WORK/a.txt")" "$(winpath "$WORK/bak")" >"$PROG/tarvo.ini"
  open_main
  for page in 0 1 2 3; do
    show_page "$page"
    # The first page's pictures are front-page's, at 96 and 144 DPI.
    ((page > 0)) && shot "$MAIN" "control-ja-page$page"
  done
  click_client 100 312 2
  sleep 0.5
  shot "$MAIN" control-en-switched
  click_end_button
  wait_exit "$LAUNCHED" 30 || fail "TarvoCTR did not end"
  expect_eq "English stored" "$(ini Option Japanese)" "1"
  open_main
  for page in 0 1 2 3; do
    show_page "$page"
    ((page > 0)) && shot "$MAIN" "control-en-page$page"
  done
  click_end_button
  wait_exit "$LAUNCHED" 30 || fail "TarvoCTR did not end"
  expect_eq "English kept" "$(ini Option Japanese)" "1"
  ;;
windows-folder)
  # The Windows directory as backup folder: closing is refused with a warning, nothing written.
  echo alpha >"$WORK/a.txt"
  printf '[FILES]\r\nNumber=1\r\nNumber_1=%s\r\n[BACKUP]\r\nPATH=C:\\windows\r\n' \
    "$(winpath "$WORK/a.txt")" >"$PROG/tarvo.ini"
  before=$(md5sum <"$PROG/tarvo.ini")
  open_main
  click_end_button
  box=$(wait_box '^Warning$' "$MAIN" 5) || fail "no warning shown"
  note "warning box: $(xdotool getwindowname "$box")"
  shot "$box" control-warning
  kill -0 "$LAUNCHED" 2>/dev/null || fail "TarvoCTR ended"
  [[ $(md5sum <"$PROG/tarvo.ini") == "$before" ]] || fail "the settings file changed"
  xdotool key Return
  sleep 0.5
  wait_gone "$box" 5 || fail "the warning stays"
  kill -0 "$LAUNCHED" 2>/dev/null || fail "TarvoCTR ended after the warning"
  [[ -n $(xdotool search --onlyvisible --name '^TARVO Control$') ]] || fail "the main window went"
  ;;
shortcut)
  # The small button left of the Startup label writes TARVO.lnk into wine's Startup folder.
  link="$(startup_folder)/TARVO.lnk"
  rm -f "$link"
  open_main
  show_page 3
  click_client 36 100  # STSet, 13 x 16 at 20, 55 of the page
  for _ in $(seq 30); do [[ -f $link ]] && break; sleep 0.1; done
  [[ -f $link ]] || fail "no $link"
  shot "$MAIN" control-after-shortcut
  mapfile -t fields < <(python3 "$here/lnkinfo.py" "$link")
  target=${fields[0]:-} description=${fields[1]:-} workdir=${fields[2]:-}
  rm -f "$link"
  expect_eq "link target" "${target,,}" "$(winpath "$PROG" | tr 'A-Z' 'a-z')\\tarvo.exe"
  expect_eq "link description" "$description" "TARVO"
  expect_eq "link working directory" "${workdir,,}" "$(winpath "$PROG" | tr 'A-Z' 'a-z')"
  click_end_button
  wait_exit "$LAUNCHED" 30 || fail "TarvoCTR did not end"
  ;;
missing-keep)
  # Keep (the default): Ok saves the folder and both files as they were stored.
  write_missing_ini
  answer_missing 200  # KeepB, 100 x 25 at 150, 224
  click_end_button
  wait_exit "$LAUNCHED" 30 || fail "TarvoCTR did not end on Ok with the kept folder"
  expect_eq "BACKUP PATH" "$(ini BACKUP PATH)" "$(winpath "$WORK/usb/bak")"
  expect_eq "FILES Number" "$(ini FILES Number)" "2"
  expect_eq "first file" "$(ini FILES Number_1)" "$(winpath "$WORK/a.txt")"
  expect_eq "missing file kept" "$(ini FILES Number_2)" "$(winpath "$WORK/usb/letter.txt")"
  ;;
missing-replace)
  # Replace: the program folder takes the folder's place and the missing file leaves the list.
  write_missing_ini
  answer_missing 320  # ReplaceB, 100 x 25 at 270, 224
  click_end_button
  wait_exit "$LAUNCHED" 30 || fail "TarvoCTR did not end on Ok"
  expect_eq "BACKUP PATH" "$(ini BACKUP PATH)" "$(winpath "$PROG")"
  expect_eq "FILES Number" "$(ini FILES Number)" "1"
  expect_eq "file left" "$(ini FILES Number_1)" "$(winpath "$WORK/a.txt")"
  ;;
help-fails)
  # No program can open the help page (wine's browser bridge finds none of the browsers it is
  # told to try): Help > Contents says where Tarvo.html lies instead of showing nothing.
  echo '<html><body>TARVO</body></html>' >"$PROG/Tarvo.html"
  browsers='HKCU\Software\Wine\WineBrowser'
  wine reg add "$browsers" /v Browsers /d tarvo-no-browser /f >/dev/null 2>&1
  trap 'wine reg delete "$browsers" /v Browsers /f >/dev/null 2>&1; cleanup' EXIT
  echo alpha >"$WORK/a.txt"
  mkdir -p "$WORK/bak"
  printf '[FILES]\r\nNumber=1\r\nNumber_1=%s\r\n[BACKUP]\r\nPATH=%s\r\n[Option]\r\nJapanese=1\r\n' \
    "$(winpath "$WORK/a.txt")" "$(winpath "$WORK/bak")" >"$PROG/tarvo.ini"
  open_main
  xdotool windowactivate --sync "$MAIN" 2>/dev/null || true
  xdotool key --window "$MAIN" alt+h
  sleep 0.5
  xdotool key --window "$MAIN" c
  box=$(wait_box '.' "$MAIN" 30) || fail "no box after Help > Contents"
  sleep 0.3
  expect_eq "box caption" "$(xdotool getwindowname "$box")" "TARVO Control"
  shot "$box" control-help-failed
  # What it says, read from the box's controls.
  text=$(box_text "TARVO Control")
  note "box text: $text"
  grep -qiF "$(winpath "$PROG")\Tarvo.html" <<<"$text" || fail "the box does not say where Tarvo.html lies"
  grep -qF "The help could not be opened" <<<"$text" || fail "the box is not the help's"
  press_in "$box" Return || fail "the box stays"
  kill -0 "$LAUNCHED" 2>/dev/null || fail "TarvoCTR ended"
  click_end_button
  wait_exit "$LAUNCHED" 30 || fail "TarvoCTR did not end"
  ;;
window-manager)
  # Under a window manager (openbox), with wine handing its windows to it: the settings window is
  # offered neither maximizing nor resizing, only moving, its system menu and closing.
  command -v openbox >/dev/null || skip "openbox is missing"
  x11='HKCU\Software\Wine\X11 Driver'
  wine reg add "$x11" /v Managed /d Y /f >/dev/null 2>&1
  trap 'wine reg add "$x11" /v Managed /d N /f >/dev/null 2>&1; cleanup' EXIT
  openbox --sm-disable >>"$WORK/wine.log" 2>&1 &
  STARTED+=("$!")
  sleep 1
  echo alpha >"$WORK/a.txt"
  mkdir -p "$WORK/bak"
  printf '[FILES]\r\nNumber=1\r\nNumber_1=%s\r\n[BACKUP]\r\nPATH=%s\r\n' \
    "$(winpath "$WORK/a.txt")" "$(winpath "$WORK/bak")" >"$PROG/tarvo.ini"
  launch TarvoCTR.exe
  MAIN=$(wait_window '^TARVO Control$') || fail "no main window"
  allowed=""
  for _ in $(seq 50); do
    allowed=$(xprop -id "$MAIN" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
    [[ $allowed == *_NET_WM_ACTION_CLOSE* ]] && break
    sleep 0.1
  done
  note "$allowed"
  note "$(xprop -id "$MAIN" _MOTIF_WM_HINTS WM_NORMAL_HINTS 2>/dev/null | tr '\n' ' ')"
  [[ $allowed == *_NET_WM_ACTION_CLOSE* ]] || fail "the window manager does not manage the window"
  [[ $allowed == *_NET_WM_ACTION_MOVE* ]] || fail "the window cannot be moved"
  [[ $allowed == *MAXIMIZE* ]] && fail "the window manager offers to maximize the window"
  [[ $allowed == *_NET_WM_ACTION_RESIZE* ]] && fail "the window manager offers to resize the window"
  # What wine asks of the window manager, from our window style: the second field of the Motif
  # hints holds the functions, among them resize (0x2) and maximize (0x10).
  motif=$(xprop -id "$MAIN" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.*= *\(.*\)/\1/p')
  functions=$(cut -d, -f2 <<<"$motif")
  [[ -n $functions ]] || fail "no Motif hints on the window"
  (((functions & 0x12) == 0)) || fail "wine asks for resizing or maximizing: functions $functions"
  ;;
front-page)
  # The first page in Japanese, then in English, at the screen's density (TARVO_WINE_DPI): the
  # window is its design scaled by DPI / 96, frame aside. The pictures of docs/windows.md.
  echo alpha >"$WORK/a.txt"
  echo beta >"$WORK/b.txt"
  mkdir -p "$WORK/bak"
  printf '[FILES]\r\nNumber=2\r\nNumber_1=%s\r\nNumber_2=%s\r\n[BACKUP]\r\nPATH=%s\r\n' \
    "$(winpath "$WORK/a.txt")" "$(winpath "$WORK/b.txt")" "$(winpath "$WORK/bak")" >"$PROG/tarvo.ini"
  open_main
  frame_w=$((WIDTH - $(px 492))) frame_h=$((HEIGHT - $(px 338)))
  note "window ${WIDTH}x$HEIGHT at $DPI DPI"
  ((frame_w >= 0 && frame_w <= $(px 12))) || fail "the window is $WIDTH wide, not $(px 492) and a frame"
  ((frame_h >= 0 && frame_h <= $(px 60))) || fail "the window is $HEIGHT high, not $(px 338) and its bars"
  sleep 0.5
  shot "$MAIN" "control-ja-page0-${DPI}dpi"
  click_client 100 312 2  # the free area: English
  sleep 0.5
  shot "$MAIN" "control-en-page0-${DPI}dpi"
  click_end_button
  wait_exit "$LAUNCHED" 30 || fail "TarvoCTR did not end"
  expect_eq "English stored" "$(ini Option Japanese)" "1"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: control $case_name"
