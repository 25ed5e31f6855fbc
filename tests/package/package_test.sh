#!/usr/bin/env bash
# The downloads, as a user gets them: each package unpacked into a fresh folder, a copy backup
# and then an archive backup run from there (the Windows one under wine), the results checked.
#   tests/package/package_test.sh PACKAGE_DIR
set -uo pipefail
pkgs=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
note() { echo "-- $*"; }

# write_ini FILE PATH_OF_DATA PATH_OF_BACKUP LZH: every start, no delay, the two data files.
write_ini() {
  printf '[FILES]\r\nNumber=2\r\nNumber_1=%s\r\nNumber_2=%s\r\n[BACKUP]\r\nPATH=%s\r\nFileName=TARVO\r\n[Option]\r\nOption1=1\r\nDelay=0\r\nShowInfo=0\r\nLZH=%s\r\n' \
    "$2$3a.txt" "$2$3b.txt" "$4" "$5" >"$1"
}

# check_folder NAME FOLDER FILES...: the unpacked program folder holds every file named.
check_folder() {
  local name=$1 folder=$2 f
  shift 2
  for f in "$@"; do [[ -f "$folder/$f" ]] || fail "$name: $f is missing from the package"; done
}

# run_backups NAME FOLDER RUN_COMMAND DATA_PREFIX SEPARATOR BACKUP_PATH: a copy, then an archive.
run_backups() {
  local name=$1 folder=$2 run=$3 data=$4 sep=$5 backup=$6
  mkdir -p "$folder/data" "$folder/bak"
  echo "alpha $name" >"$folder/data/a.txt"
  head -c 50000 /dev/urandom | base64 >"$folder/data/b.txt"
  write_ini "$folder/tarvo.ini" "$data" "$sep" "$backup" 0
  (cd "$folder" && eval "$run") >"$work/$name-copy.log" 2>&1 || fail "$name: copy run ended with $?"
  cmp -s "$folder/data/a.txt" "$folder/bak/a.txt" && cmp -s "$folder/data/b.txt" "$folder/bak/b.txt" ||
    fail "$name: the copy backup did not copy both files ($(ls "$folder/bak" | tr '\n' ' '))"
  rm -f "$folder/bak/"*
  write_ini "$folder/tarvo.ini" "$data" "$sep" "$backup" 1
  (cd "$folder" && eval "$run") >"$work/$name-archive.log" 2>&1 || fail "$name: archive run ended with $?"
  if [[ -f "$folder/bak/TARVO1.LZH" ]]; then
    lhasa t "$folder/bak/TARVO1.LZH" >"$work/$name-lhasa.log" 2>&1 || fail "$name: lhasa rejects TARVO1.LZH"
    mkdir -p "$work/$name-out"
    (cd "$work/$name-out" && lhasa xq "$folder/bak/TARVO1.LZH") &&
      cmp -s "$folder/data/b.txt" "$work/$name-out/b.txt" || fail "$name: the archive does not give b.txt back"
    note "$name: copy and archive backups made from the unpacked package"
  else
    fail "$name: no TARVO1.LZH ($(ls "$folder/bak" | tr '\n' ' '))"
    cat "$work/$name-archive.log"
  fi
}

linux=$(ls "$pkgs"/TARVO-*-linux-*.tar.gz 2>/dev/null | head -1)
if [[ -n $linux ]]; then
  mkdir -p "$work/linux" && tar -C "$work/linux" -xzf "$linux"
  folder=$(ls -d "$work/linux"/TARVO-*)
  check_folder linux "$folder" TARVO TarvoCTR libunlha32.so Tarvo.html ReadMe.txt
  run_backups linux "$folder" 'TARVO_UI=headless ./TARVO' "$folder/data" / "$folder/bak"
else
  fail "no Linux package in $pkgs"
fi

windows=$(ls "$pkgs"/TARVO-*-windows-*.zip 2>/dev/null | head -1)
if [[ -n $windows ]]; then
  mkdir -p "$work/windows" && (cd "$work/windows" && bsdtar -xf "$windows")
  folder=$(ls -d "$work/windows"/TARVO-*)
  check_folder windows "$folder" TARVO.exe TarvoCTR.exe UNLHA32.DLL Tarvo.html ReadMe.txt
  if command -v wine >/dev/null && [[ -n ${DISPLAY:-} ]]; then
    wpath() { local p=$1; echo "Z:${p//\//\\}"; }
    run_backups windows "$folder" 'wine TARVO.exe' "$(wpath "$folder/data")" '\' "$(wpath "$folder/bak")"
  else
    echo "SKIP: the Windows package's runs need wine and a display"
  fi
else
  fail "no Windows package in $pkgs"
fi
exit $status
