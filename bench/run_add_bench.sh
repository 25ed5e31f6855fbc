#!/usr/bin/env bash
# Adding to an archive: the runner adds one file per library call, so the k-th add must cost what
# the new file costs, not what the archive holds. Measured side by side in one run:
#   - FILES small files through per-file calls (the runner's exact add line each) against one call
#     with all of them, and the last add against the 10th (archive_add, ROUNDS rounds);
#   - the peak memory (GNU time's maximum resident set size) of adding a 1 GiB file to an archive
#     that already holds those members, and of testing the result (lzh_tool).
# Usage: bench/run_add_bench.sh [BUILD_DIR] [FILES] [ROUNDS]   (default build/linux 2000 3)
# The work folder lies in BUILD_DIR (a disk, so the fsync of each add costs what it costs).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/linux}
files=${2:-2000}
rounds=${3:-3}
cmake --build "$build" --target archive_add lzh_tool >/dev/null
command -v /usr/bin/time >/dev/null || { echo "missing: /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d "$build/add-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/archive_add" "$work" "$files" "$rounds"

# Peak memory: a 1 GiB file (noise and text in turns, so both the packer and its give-up run)
# added to an archive of the small files, then the archive tested.
big=$work/big.bin
python3 - "$big" <<'PY'
import os, sys
block = os.urandom(1 << 20)
text = (b"backup of the settings folder into the archive\n" * 22000)[: 1 << 20]
with open(sys.argv[1], "wb") as f:
    for i in range(1024):
        f.write(block if i % 4 == 3 else text)
PY
"$build/bench/lzh_tool" a "$work/big.lzh" "$work"/f1*.txt
measure() {  # measure WHAT COMMAND...: peak RSS in KiB and wall seconds
  /usr/bin/time -v "${@:2}" 2>"$work/time.txt" >/dev/null
  echo "$1: peak RSS $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt") KiB," \
    "wall $(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")"
}
measure "adding a 1 GiB file" "$build/bench/lzh_tool" a "$work/big.lzh" "$big"
measure "testing that archive ($(stat -c %s "$work/big.lzh") bytes)" \
  "$build/bench/lzh_tool" t "$work/big.lzh"
