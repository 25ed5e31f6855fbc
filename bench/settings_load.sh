#!/usr/bin/env bash
# Reading large settings files: each case's tarvo.ini is made, then read by the runner's and by
# the settings program's own start-up code (bench/settings_load), three times each, in a fresh
# process every time; the run with the least CPU time (user + system, of the whole process) is
# reported with its wall time and peak memory. The machine is shared: wall times include waiting
# for a core.
#
# "settled" is the usual case: the file was written long before the program starts (its time
# is set an hour back). "fresh" reads a file written a moment ago, which the reader compares
# byte for byte at each read until it is two seconds old.
#
#   bench/settings_load.sh [BUILD_DIR]     (default build/linux; BENCH_DIR=build/bench-settings)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/linux}
work=${BENCH_DIR:-$root/build/bench-settings}
tool=$build/bench/settings_load
[[ -x "$tool" ]] || { echo "no $tool: build the linux preset first" >&2; exit 1; }

printf '%-12s %-8s %-8s %10s %8s %8s %10s %8s\n' case program file size "cpu ms" "wall ms" \
  "peak KiB" entries
for case in entries100k file50mb hugecount; do
  rm -rf "$work"; mkdir -p "$work"
  "$tool" make "$case" "$work"
  size=$(stat -c %s "$work/tarvo.ini")
  for age in settled fresh; do
    for program in runner control; do
      best=""; wall=""; peak=""; entries=""
      for _ in 1 2 3; do
        if [[ $age == settled ]]; then
          touch -d '1 hour ago' "$work/tarvo.ini"
        else
          touch "$work/tarvo.ini"
        fi
        read -r ms cpu kib n < <("$tool" "$program" "$work")
        if [[ -z $best || $cpu -lt $best ]]; then best=$cpu; wall=$ms; peak=$kib; entries=$n; fi
      done
      printf '%-12s %-8s %-8s %10s %8s %8s %10s %8s\n' "$case" "$program" "$age" "$size" \
        "$best" "$wall" "$peak" "$entries"
    done
  done
done
rm -rf "$work"
