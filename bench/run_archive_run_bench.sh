#!/usr/bin/env bash
# A run into a generation that exists against the same run into a new one (archive_run): the
# runner's per-file adds between the run's begin and end, FILES small files, ROUNDS pairs in
# alternating order, for 2,000 and 5,000 files. The work folder lies in BUILD_DIR (a disk, so
# every add's flush costs what it costs).
# Usage: bench/run_archive_run_bench.sh [BUILD_DIR] [ROUNDS]   (default build/linux 3)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/linux}
rounds=${2:-3}
cmake --build "$build" --target archive_run >/dev/null
work=$(mktemp -d "$build/run-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
for files in 2000 5000; do
  "$build/bench/archive_run" "$work/$files" "$files" "$rounds"
done
