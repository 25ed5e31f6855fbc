#!/usr/bin/env bash
# The runner's copy backup against `cp -p` of the same files on the same disk, side by side:
# one 1 GiB file, and 2,000 small files (1 byte to 16 KiB). Each round times, in alternating
# order, cp into a fresh folder and the copy backup into a fresh folder; the medians are reported.
#
# "copy backup" is the copy stage alone, timed inside bench/runner_copy_stage (the runner's own
# window code on the headless backend over the same settings file). "whole TARVO run" is the
# built program from start to end, which adds its start-up, the one-second wait for its first
# timer tick, the reading of the list and the writing of its run record.
#
#   bench/runner_copy.sh [BUILD_DIR]     (default build/linux; ROUNDS=5, BENCH_DIR=build/bench-copy)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/linux}
work=${BENCH_DIR:-$root/build/bench-copy}
rounds=${ROUNDS:-5}
for tool in "$build/bin/TARVO" "$build/bench/runner_copy_stage"; do
  [[ -x "$tool" ]] || { echo "no $tool: build the linux preset first" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/big" "$work/small" "$work/prog"
cp "$build/bin/TARVO" "$work/prog/"
echo "making sources in $work ..."
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/big/big.bin"
python3 - "$work/small" <<'PY'
import os, random, sys
random.seed(7)
for i in range(2000):
    with open(os.path.join(sys.argv[1], f"f{i:04d}.txt"), "wb") as f:
        f.write(os.urandom(random.randint(1, 16384)))
PY
small_files=("$work"/small/*)

now_ms() { date +%s%3N; }

# settings DEST FILE...: the runner's settings file for a due copy run of FILE... into DEST.
settings() {
  local dest=$1; shift
  rm -rf "$dest"; mkdir -p "$dest"
  {
    printf '[FILES]\r\nNumber=%d\r\n' $#
    local i=1
    for f in "$@"; do printf 'Number_%d=%s\r\n' $i "$f"; i=$((i + 1)); done
    printf '[BACKUP]\r\nPATH=%s\r\n[Option]\r\nOption1=1\r\nDelay=0\r\nShowInfo=1\r\n' "$dest"
  } >"$work/prog/tarvo.ini"
  sync
}

# run_stage DEST FILE...: prints the milliseconds of the copy stage.
run_stage() {
  settings "$@"
  "$build/bench/runner_copy_stage" "$work/prog"
}

# run_tarvo DEST FILE...: prints the milliseconds a whole runner run takes.
run_tarvo() {
  settings "$@"
  local t0; t0=$(now_ms)
  "$work/prog/TARVO" >/dev/null
  echo $(($(now_ms) - t0))
}

# run_cp DEST FILE...: prints the milliseconds of cp -p.
run_cp() {
  local dest=$1; shift
  rm -rf "$dest"; mkdir -p "$dest"
  sync
  local t0; t0=$(now_ms)
  cp -p "$@" "$dest/"
  echo $(($(now_ms) - t0))
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -a big_w big_t big_c small_w small_t small_c
for ((r = 0; r < rounds; r++)); do
  big_w+=("$(run_tarvo "$work/out-t" "$work/big/big.bin")")
  small_w+=("$(run_tarvo "$work/out-t" "${small_files[@]}")")
  if ((r % 2 == 0)); then
    big_t+=("$(run_stage "$work/out-t" "$work/big/big.bin")"); big_c+=("$(run_cp "$work/out-c" "$work/big/big.bin")")
    small_t+=("$(run_stage "$work/out-t" "${small_files[@]}")"); small_c+=("$(run_cp "$work/out-c" "${small_files[@]}")")
  else
    big_c+=("$(run_cp "$work/out-c" "$work/big/big.bin")"); big_t+=("$(run_stage "$work/out-t" "$work/big/big.bin")")
    small_c+=("$(run_cp "$work/out-c" "${small_files[@]}")"); small_t+=("$(run_stage "$work/out-t" "${small_files[@]}")")
  fi
  echo "round $((r + 1)): 1 GiB: copy backup ${big_t[-1]} cp ${big_c[-1]} (whole run ${big_w[-1]});" \
       "2000 files: copy backup ${small_t[-1]} cp ${small_c[-1]} (whole run ${small_w[-1]}) ms"
done
bw=$(median "${big_w[@]}"); bt=$(median "${big_t[@]}"); bc=$(median "${big_c[@]}")
sw=$(median "${small_w[@]}"); st=$(median "${small_t[@]}"); sc=$(median "${small_c[@]}")
echo
echo "medians of $rounds rounds:"
printf '| case | copy backup | cp -p | copy backup / cp | whole TARVO run |\n'
printf '| --- | ---: | ---: | ---: | ---: |\n'
awk -v bw=$bw -v bt=$bt -v bc=$bc -v sw=$sw -v st=$st -v sc=$sc 'BEGIN {
  printf "| one 1 GiB file | %d ms | %d ms | %.2f | %d ms |\n", bt, bc, bt / bc, bw;
  printf "| 2,000 small files | %d ms | %d ms | %.2f | %d ms |\n", st, sc, st / sc, sw }'
rm -rf "$work"
