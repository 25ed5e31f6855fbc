#!/usr/bin/env bash
# The runner's copy backup against `cp -p` of the same files on the same disk, side by side:
# 2,000 small files (1 byte to 16 KiB), then one 1 GiB file. Each round times, in alternating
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

# compare NAME FILE...: ROUNDS rounds of the copy stage against cp -p in alternating order, then
# the whole runs; prints the rounds and leaves the medians in stage_ms, cp_ms and whole_ms.
compare() {
  local name=$1; shift
  local -a stage=() copy=() whole=()
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      stage+=("$(run_stage "$work/out-t" "$@")"); copy+=("$(run_cp "$work/out-c" "$@")")
    else
      copy+=("$(run_cp "$work/out-c" "$@")"); stage+=("$(run_stage "$work/out-t" "$@")")
    fi
    whole+=("$(run_tarvo "$work/out-t" "$@")")
    echo "$name, round $((r + 1)): copy backup ${stage[-1]} ms, cp -p ${copy[-1]} ms, whole run ${whole[-1]} ms"
  done
  stage_ms=$(median "${stage[@]}"); cp_ms=$(median "${copy[@]}"); whole_ms=$(median "${whole[@]}")
}

table=()
row() {
  table+=("$(awk -v n="$1" -v t=$stage_ms -v c=$cp_ms -v w=$whole_ms \
    'BEGIN { printf "| %s | %d ms | %d ms | %.2f | %d ms |", n, t, c, t / c, w }')")
}
compare "2,000 small files" "${small_files[@]}"; row "2,000 small files"
compare "one 1 GiB file" "$work/big/big.bin"; row "one 1 GiB file"
echo
echo "medians of $rounds rounds:"
printf '| case | copy backup | cp -p | copy backup / cp | whole TARVO run |\n'
printf '| --- | ---: | ---: | ---: | ---: |\n'
printf '%s\n' "${table[@]}"
rm -rf "$work"
