#!/usr/bin/env bash
# The runner's copy backup against `cp -p` of the same files on the same disk, side by side:
# one 1 GiB file, and 2,000 small files (1 byte to 16 KiB). Each round runs the built TARVO in a
# program folder of its own (schedule 1, no delay) and cp into a fresh folder, in alternating
# order; the medians are reported.
#
# A run of the runner includes its start-up, the one-second wait for its first timer tick, the
# reading of the file list (one settings-file access per entry) and the writing of its run
# record. A baseline run with a list of as many entries naming files that do not exist measures
# exactly that, and is subtracted, so the "copy backup" figure is the copy stage alone; the whole
# run is reported beside it.
#
#   bench/runner_copy.sh [BIN_DIR]     (default build/linux/bin; ROUNDS=5, BENCH_DIR=build/bench-copy)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/linux/bin}
work=${BENCH_DIR:-$root/build/bench-copy}
rounds=${ROUNDS:-5}
[[ -x "$bin/TARVO" ]] || { echo "no $bin/TARVO: build the linux preset first" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/big" "$work/small" "$work/prog"
cp "$bin/TARVO" "$work/prog/"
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
missing_small=()
for f in "${small_files[@]}"; do missing_small+=("$f.missing"); done

now_ms() { date +%s%3N; }

# run_tarvo DEST FILE...: prints the milliseconds a whole runner run takes.
run_tarvo() {
  local dest=$1; shift
  rm -rf "$dest"; mkdir -p "$dest"
  {
    printf '[FILES]\r\nNumber=%d\r\n' $#
    local i=1
    for f in "$@"; do printf 'Number_%d=%s\r\n' $i "$f"; i=$((i + 1)); done
    printf '[BACKUP]\r\nPATH=%s\r\n[Option]\r\nOption1=1\r\nDelay=0\r\nShowInfo=1\r\n' "$dest"
  } >"$work/prog/tarvo.ini"
  sync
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

declare -a base base_small big_t big_c small_t small_c
for ((r = 0; r < rounds; r++)); do
  base+=("$(run_tarvo "$work/out-t" "$work/big/big.bin.missing")")
  base_small+=("$(run_tarvo "$work/out-t" "${missing_small[@]}")")
  if ((r % 2 == 0)); then
    big_t+=("$(run_tarvo "$work/out-t" "$work/big/big.bin")"); big_c+=("$(run_cp "$work/out-c" "$work/big/big.bin")")
    small_t+=("$(run_tarvo "$work/out-t" "${small_files[@]}")"); small_c+=("$(run_cp "$work/out-c" "${small_files[@]}")")
  else
    big_c+=("$(run_cp "$work/out-c" "$work/big/big.bin")"); big_t+=("$(run_tarvo "$work/out-t" "$work/big/big.bin")")
    small_c+=("$(run_cp "$work/out-c" "${small_files[@]}")"); small_t+=("$(run_tarvo "$work/out-t" "${small_files[@]}")")
  fi
  echo "round $((r + 1)): 1 GiB: TARVO ${big_t[-1]} (baseline ${base[-1]}) cp ${big_c[-1]};" \
       "2000 files: TARVO ${small_t[-1]} (baseline ${base_small[-1]}) cp ${small_c[-1]} ms"
done
b=$(median "${base[@]}"); bs=$(median "${base_small[@]}")
bw=$(median "${big_t[@]}"); sw=$(median "${small_t[@]}")
bt=$((bw - b)); bc=$(median "${big_c[@]}")
st=$((sw - bs)); sc=$(median "${small_c[@]}")
echo
echo "medians of $rounds rounds:"
printf '| case | whole TARVO run | its baseline | copy backup | cp -p | copy backup / cp |\n'
printf '| --- | ---: | ---: | ---: | ---: | ---: |\n'
awk -v bw=$bw -v b=$b -v bt=$bt -v bc=$bc -v sw=$sw -v bs=$bs -v st=$st -v sc=$sc 'BEGIN {
  printf "| one 1 GiB file | %d ms | %d ms | %d ms | %d ms | %.2f |\n", bw, b, bt, bc, bt / bc;
  printf "| 2,000 small files | %d ms | %d ms | %d ms | %d ms | %.2f |\n", sw, bs, st, sc, st / sc }'
rm -rf "$work"
