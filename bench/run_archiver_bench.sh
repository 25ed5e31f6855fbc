#!/usr/bin/env bash
# Archiver benchmark: one mixed corpus (texts from /usr/share/doc, binaries from /usr/bin, 20 MB or
# more), measured side by side in one run:
#   - archive size: ours vs `jlha ao5`
#   - compression time: ours vs `gzip -6` (single-threaded, same bytes)
#   - extraction (decode + CRC check): ours vs `lhasa t`, on our archive
#   - peak memory adding a 1 GB file (GNU time's maximum resident set size)
# Usage: bench/run_archiver_bench.sh [BUILD_DIR]   (default build/linux; builds lzh_tool first)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/linux}" && pwd)  # absolute: the measurements run inside the corpus
cmake --build "$build" --target lzh_tool >/dev/null
tool=$build/bench/lzh_tool
for t in jlha gzip lhasa /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "missing: $t" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir -p "$corpus"

# Texts: uncompressed documentation files; binaries: the larger programs. Copied under flat
# unique names so every tool sees the same file list.
n=0
while IFS= read -r f; do
  cp "$f" "$corpus/t$((n++))_$(basename "$f")"
  (( $(du -sb "$corpus" | cut -f1) > 12000000 )) && break
done < <(find /usr/share/doc -type f -size +4k -size -2M ! -name '*.gz' ! -name '*.bz2' ! -name '*.xz' 2>/dev/null | sort)
while IFS= read -r f; do
  cp "$f" "$corpus/b$((n++))_$(basename "$f")"
  (( $(du -sb "$corpus" | cut -f1) > 24000000 )) && break
done < <(find /usr/bin -maxdepth 1 -type f -size +100k 2>/dev/null | sort)
files=$(ls "$corpus" | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)
text_bytes=$(cat "$corpus"/t* | wc -c)
echo "corpus: $files files, $bytes bytes ($text_bytes bytes of text, the rest binaries)"

cd "$corpus"
# CPU seconds (user + system) of one command: the machine may be shared, and CPU time is what a
# busy neighbour disturbs least. Wall seconds are printed beside it.
measure() {  # measure COMMAND... -> "cpu wall"
  /usr/bin/time -f '%U %S %e' "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.2f %.2f", $1 + $2, $3}'
}
best_of() {  # best_of N COMMAND...: the run with the least CPU time of N
  local best= line
  for ((i = 0; i < $1; i++)); do
    line=$(measure "${@:2}")
    if [[ -z $best ]] || awk "BEGIN{exit !(${line% *} < ${best% *})}"; then best=$line; fi
  done
  echo "$best"
}

cat * > "$work/concat"
ours_time=$(best_of 3 sh -c "rm -f '$work/ours.lzh'; '$tool' a '$work/ours.lzh' *")
ours_size=$(stat -c %s "$work/ours.lzh")
gzip_time=$(best_of 3 sh -c "gzip -6 -c '$work/concat' > '$work/concat.gz'")
gzip_size=$(stat -c %s "$work/concat.gz")
jlha_time=$(best_of 1 sh -c "rm -f '$work/jlha.lzh'; jlha ao5q '$work/jlha.lzh' * >/dev/null")
jlha_size=$(stat -c %s "$work/jlha.lzh")
ours_test=$(best_of 3 "$tool" t "$work/ours.lzh")
lhasa_test=$(best_of 3 lhasa t "$work/ours.lzh")
ours_test_jlha=$(best_of 3 "$tool" t "$work/jlha.lzh")
lhasa_test_jlha=$(best_of 3 lhasa t "$work/jlha.lzh")

printf '%-44s %12s %8s %8s\n' "" "bytes" "cpu s" "wall s"
row() { printf '%-44s %12s %8s %8s\n' "$1" "$2" ${3}; }
row "ours: lzh_tool a (pack, write, verify)" "$ours_size" "$ours_time"
row "jlha ao5" "$jlha_size" "$jlha_time"
row "gzip -6 (the corpus as one stream)" "$gzip_size" "$gzip_time"
row "extract+check our archive: lzh_tool t" "" "$ours_test"
row "extract+check our archive: lhasa t" "" "$lhasa_test"
row "extract+check jlha's archive: lzh_tool t" "" "$ours_test_jlha"
row "extract+check jlha's archive: lhasa t" "" "$lhasa_test_jlha"

# Peak memory: a 1 GiB file made of the corpus over and over.
big=$work/big.bin
while (( $(stat -c %s "$big" 2>/dev/null || echo 0) < 1073741824 )); do cat "$work/concat" >> "$big"; done
truncate -s 1073741824 "$big"
rm -f "$work/concat" "$work/concat.gz" "$work/jlha.lzh"
rss=$(/usr/bin/time -v "$tool" a "$work/big.lzh" "$big" 2>&1 | sed -n 's/.*Maximum resident set size (kbytes): //p')
rss_t=$(/usr/bin/time -v "$tool" t "$work/big.lzh" 2>&1 | sed -n 's/.*Maximum resident set size (kbytes): //p')
echo "1 GiB file: archive $(stat -c %s "$work/big.lzh") bytes"
echo "peak RSS: adding it ${rss} KiB, testing it ${rss_t} KiB"
