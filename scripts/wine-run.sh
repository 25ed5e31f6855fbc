#!/usr/bin/env bash
# Runs one Windows executable under wine; CMake's emulator for the windows preset.
#
# The program's output goes through a file, not straight to the caller: wine starts its session
# processes (services.exe, explorer.exe, ...) from the first program that needs them, they inherit
# that program's output, and they live as long as the wineserver. Handed ctest's pipe, they would
# keep it open and ctest would wait for them until its time-out.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_prepare
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
exit $rc
