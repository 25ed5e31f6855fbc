#!/usr/bin/env bash
# The settings program opening a long file list on the real toolkits: bench/control_list_open
# (Qt, offscreen unless a display is given) and its Windows build under wine (on an Xvfb of its
# own), for 1,000, 2,000 and 10,000 listed files, then 1,000 files dropped on the open window.
# Each case runs three times in a fresh process; the fastest open is reported with the drop of
# the same run, in wall milliseconds (the machine is shared: they include waiting for a core),
# and the CPU milliseconds of the whole process until the window showed (Linux only; the
# Windows C runtime's clock is wall time, so wine's column repeats the wall time from the start).
#
#   bench/control_list_open.sh [LINUX_BUILD] [WINDOWS_BUILD]
#       (defaults build/linux and build/windows; a missing build is left out)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=${1:-$root/build/linux}/bench/control_list_open
windows=${2:-$root/build/windows}/bench/control_list_open.exe
work=${BENCH_DIR:-$root/build/bench-list}

run_cases() {  # label, tool and its launcher
  local label=$1; shift
  for count in 1000 2000 10000; do
    rm -rf "$work"; mkdir -p "$work"
    "$@" make "$count" "$(folder_for "$label")" >/dev/null
    best=""; drop=""; shown=""; cpu=""
    for _ in 1 2 3; do
      read -r ms dms n cms < <("$@" open "$(folder_for "$label")" 1000 2>/dev/null | tr -d '\r')
      if [[ -z $best || $ms -lt $best ]]; then best=$ms; drop=$dms; shown=$n; cpu=$cms; fi
    done
    printf '%-8s %8s %10s %10s %8s %12s\n' "$label" "$count" "$best" "$drop" "$shown" "$cpu"
  done
}

folder_for() { [[ $1 == wine ]] && winepath -w "$work" || echo "$work"; }

printf '%-8s %8s %10s %10s %8s %12s\n' toolkit listed "open ms" "drop ms" shown "open cpu ms"
if [[ -x $linux ]]; then
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} run_cases qt "$linux"
fi
if [[ -f $windows ]] && command -v wine >/dev/null; then
  source "$root/scripts/xvfb-env.sh"
  source "$root/scripts/wine-env.sh"
  xvfb_start
  wine_prepare
  run_cases wine wine "$windows"
fi
rm -rf "$work"
