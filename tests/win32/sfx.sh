#!/usr/bin/env bash
# End to end: the GUI self-extracting archive (SFXGUI.STB before an archive) under wine, started
# from another folder than its own, as a user starts it from a file manager: it proposes the
# folder the archive lies in, the files land there, and the report box shows its
# caption whole; or another folder is chosen.
#   sfx.sh BIN_DIR gui|choose
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"
case_name=$2
[[ -f $BIN_DIR/SFXGUI.STB ]] || skip "no SFXGUI.STB in $BIN_DIR"
command -v python3 >/dev/null || skip "python3 is missing"

HERE=$WORK/downloads
mkdir -p "$HERE" "$WORK/elsewhere"
# A level-0 archive of two stored files, written here so that the test needs no archiver.
python3 - "$WORK/archive.lzh" <<'EOF'
import struct, sys
def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
out = b""
for name, data in ((b"a.txt", b"new a\r\n"), (b"b.txt", b"new b\r\n")):
    body = (b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), (21 << 25) | (1 << 21) | (1 << 16), 0x20, 0)
            + bytes([len(name)]) + name + struct.pack("<H", crc16(data)))
    out += bytes([len(body), sum(body) & 0xFF]) + body + data
open(sys.argv[1], "wb").write(out + b"\0")
EOF
cat "$BIN_DIR/SFXGUI.STB" "$WORK/archive.lzh" >"$HERE/T.EXE"
printf 'changed since the backup\r\n' >"$HERE/a.txt"

start() {
  (cd "$WORK/elsewhere" && exec wine "$HERE/T.EXE" >>"$WORK/wine.log" 2>&1) &
  pid=$!
  STARTED+=("$pid")
}

case $case_name in
gui)
  # The folder of the archive is proposed in words, and taken.
  start
  question=$(wait_window '^Self-extracting archive$' 60) || fail "no question"
  sleep 0.5
  shot "$question" sfx-gui-question
  xdotool key Return
  wait_gone "$question" 10 || fail "the question stays"
  box=$(wait_window '^Self-extracting archive$' 60) || fail "no report box"
  sleep 0.5
  geometry "$box"
  note "report box ${WIDTH}x$HEIGHT"
  shot "$box" sfx-gui-report
  # Wide enough for its caption beside the close button (the caption cut to "Self-ex...archive"
  # was a box of the report's text alone, about 150 pixels wide here).
  ((WIDTH >= 220)) || fail "the report box is ${WIDTH} pixels wide: its caption is cut"
  xdotool key Return
  wait_exit "$pid" 30
  expect_eq "exit code" "$?" "0"
  expect_eq "a.txt beside the archive" "$(tr -d '\r' <"$HERE/a.txt")" "new a"
  expect_eq "b.txt beside the archive" "$(tr -d '\r' <"$HERE/b.txt")" "new b"
  expect_eq "files where it was started from" "$(ls -A "$WORK/elsewhere")" ""
  expect_eq "files beside the archive" "$(cd "$HERE" && ls -A | tr '\n' ' ')" "T.EXE a.txt b.txt "
  ;;
choose)
  # "No" leads to the folder dialog; leaving it extracts nothing.
  start
  question=$(wait_window '^Self-extracting archive$' 60) || fail "no question"
  sleep 0.5
  xdotool key n
  dialog=$(wait_window 'Browse|Folder' 60) || fail "no folder dialog"
  sleep 0.5
  shot "$dialog" sfx-gui-folder
  xdotool key Escape
  wait_exit "$pid" 30
  expect_eq "exit code" "$?" "1"
  expect_eq "a.txt kept" "$(tr -d '\r' <"$HERE/a.txt")" "changed since the backup"
  expect_eq "files beside the archive" "$(cd "$HERE" && ls -A | tr '\n' ' ')" "T.EXE a.txt "
  ;;
*) fail "unknown case $case_name" ;;
esac
echo PASS
