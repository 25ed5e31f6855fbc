#!/usr/bin/env bash
# The settings program's save with a long file list (bench/settings_save): a tarvo.ini listing
# COUNT existing files (default 10,000) is loaded by the program's own start-up and saved by
# its FormClose, five times, each in a fresh process; every run's save time is printed, then the
# best. The save is one write of the whole file (target: under 200 ms for 10,000 files).
#
#   bench/settings_save.sh [BUILD_DIR] [COUNT]   (default build/linux; BENCH_DIR=build/bench-save)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/linux}
count=${2:-10000}
work=${BENCH_DIR:-$root/build/bench-save}
tool=$build/bench/settings_save
[[ -x "$tool" ]] || { echo "no $tool: build the linux preset first" >&2; exit 1; }

rm -rf "$work"; mkdir -p "$work"
"$tool" make "$count" "$work"
best=""
printf '%-6s %10s %10s %12s\n' run "save ms" entries "file bytes"
for run in 1 2 3 4 5; do
  read -r ms entries bytes < <("$tool" save "$work")
  printf '%-6s %10s %10s %12s\n' "$run" "$ms" "$entries" "$bytes"
  if [[ -z $best ]] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
done
echo "best save: $best ms for $count listed files (target: under 200 ms)"
rm -rf "$work"
