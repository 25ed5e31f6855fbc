#!/usr/bin/env bash
# Runs one Windows executable under wine; CMake's emulator for the windows preset.
#
# The program's output goes through a file, not straight to the caller: wine starts its session
# processes (services.exe, explorer.exe, ...) from the first program that needs them, they inherit
# that program's output, and they live as long as the wineserver. Handed ctest's pipe, they would
# keep it open and ctest would wait for them until its time-out.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
# TARVO_WINE_DPI runs the program on a screen of that density: in a prefix of its own (the
# density is a setting of the whole prefix, and other programs run in the shared one meanwhile).
if [[ -n ${TARVO_WINE_DPI:-} ]]; then
  export WINEPREFIX=$WINEPREFIX-dpi$TARVO_WINE_DPI
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [[ ! -f $WINEPREFIX/.tarvo-dpi ]]; then
      wine_prepare
      wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$TARVO_WINE_DPI" /f \
        >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.tarvo-dpi"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
wine_prepare
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
exit $rc
