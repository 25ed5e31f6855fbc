#!/usr/bin/env bash
# The run command: installs what is missing, builds the Linux programs, and shows the runner at
# work in a demo program folder of its own (build/demo): it waits three seconds, copies the demo
# files into build/demo/backup, writes its run record into build/demo/tarvo.ini and ends. When
# the archiver library is built, a second run makes a numbered LZH archive of the same files.
# On a desktop, TarvoCTR then opens on the same demo folder; without a display the runner runs
# headless, printing its status texts, and TarvoCTR is not opened.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"

cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target TARVO TarvoCTR unlha32

bin="$root/build/linux/bin"
demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/data" "$demo/backup"
# A program folder of its own: both programs, the archiver library, the stub and the help.
for f in TARVO TarvoCTR libunlha32.so SFXCON.STB Tarvo.html; do
  [[ -f "$bin/$f" ]] && cp "$bin/$f" "$demo/"
done
printf 'TARVO demo file %s\n' one >"$demo/data/notes.txt"
printf '[section]\r\nkey=value\r\n' >"$demo/data/settings.ini"
head -c 200000 /dev/urandom | base64 >"$demo/data/report.txt"

write_settings() {  # write_settings LZH
  cat >"$demo/tarvo.ini" <<INI
[FILES]
Number=3
Number_1=$demo/data/notes.txt
Number_2=$demo/data/settings.ini
Number_3=$demo/data/report.txt
[BACKUP]
PATH=$demo/backup
FileName=TARVO
[Option]
Option1=1
Delay=3
ShowInfo=1
LZH=$1
Attribute=1
INI
}

# Without a window system the bar has nowhere to show; the status texts are printed instead.
desktop=1
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  desktop=0
  echo "No display: the runner runs headless and prints its status texts; TarvoCTR needs a desktop."
  export TARVO_UI=headless
fi

# Runs the runner and says in words what its exit code means; the script goes on either way.
run_tarvo() {  # run_tarvo [ARGS...]
  local code=0
  "$demo/TARVO" "$@" || code=$?
  case $code in
    0) echo "-- TARVO: every listed file was backed up" ;;
    1) echo "-- TARVO: error (exit 1): no backup was made, or its record could not be saved; see the message above and $demo/TARVO.LOG" ;;
    2) echo "-- TARVO: some files were not backed up, or the archive is not as asked (exit 2); see $demo/TARVO.LOG" ;;
    3) echo "-- TARVO: nothing was due by the schedule (exit 3); 'TARVO --now' backs up anyway" ;;
    4) echo "-- TARVO: another TARVO of this program folder was busy (exit 4), so this one did nothing; wait for it to end and run again" ;;
    *) echo "-- TARVO: ended with exit code $code" ;;
  esac
}

echo "== copy backup (delay 3 seconds)"
write_settings 0
run_tarvo
echo "-- $demo/backup:"
ls -l "$demo/backup"
echo "-- run record in $demo/tarvo.ini:"
grep -A3 '^\[DATE\]' "$demo/tarvo.ini" | tr -d '\r'

echo "== archive backup (LZH=2; the schedule says every start, --now would back up whatever it says)"
write_settings 2
run_tarvo --now
echo "-- $demo/backup:"
ls -l "$demo/backup"
if command -v lhasa >/dev/null; then lhasa l "$demo/backup/TARVO1.LZH"; fi

cat <<EOT

== What next
$demo is a program folder: TARVO, TarvoCTR, the archiver library and tarvo.ini, which both
programs share.
  - The backup folder $demo/backup holds the archive TARVO1.LZH of the second run
    (an archive run packs the fresh copies and then removes them).
    Look inside the archive:   lhasa l $demo/backup/TARVO1.LZH
    Restore a file from it:    cd /some/folder && lhasa x $demo/backup/TARVO1.LZH
  - Change the settings:       $demo/TarvoCTR   (needs a desktop; it starts in Japanese:
                               the File menu's language item, or a double click, switches)
  - Run the backup again:      $demo/TARVO          (follows the schedule)
                               $demo/TARVO --now    (backs up now, whatever the schedule)
    Exit codes: 0 all backed up, 1 error, 2 some files not backed up, 3 nothing due,
    4 another TARVO of this folder was busy.
  - Your own files: make a program folder with
        cmake --install build/linux --prefix ~/TARVO
    start ~/TARVO/TarvoCTR, choose the files and the backup folder, click the Startup button.
  - The help: $demo/Tarvo.html
EOT

if ((desktop)); then
  echo "== TarvoCTR on the demo folder (close its window to end)"
  "$demo/TarvoCTR"
fi
