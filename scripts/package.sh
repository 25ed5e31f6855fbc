#!/usr/bin/env bash
# Makes the two downloads of a release from the built presets: a Windows ZIP and a Linux
# portable .tar.gz, each holding one program folder (both programs, the archiver library, the
# extractor stubs, the help document and a short read-me). The presets must be built first
# (scripts/test.sh or cmake --build --preset linux / windows).
#   scripts/package.sh [OUT_DIR]      (default build/packages; prints the paths it made)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/packages}
version=$(sed -n 's/^project(TARVO VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# stage PRESET FOLDER: the preset's program folder as installed, with the read-me (which takes
# its version from project() in CMakeLists.txt, like the programs).
stage() {
  local preset=$1
  local folder=$stage/$preset/$2
  [[ -f "$root/build/$preset/CMakeCache.txt" ]] || { echo "package: build/$preset is not built" >&2; return 1; }
  # Without the debugging information: a download is for running.
  cmake --install "$root/build/$preset" --prefix "$folder" --strip >/dev/null
  sed "s/@VERSION@/$version/" "$root/resources/ReadMe.txt" >"$folder/ReadMe.txt"
  echo "$folder"
}

made=()
if [[ -f "$root/build/windows/CMakeCache.txt" ]]; then
  name=TARVO-$version-windows-x64
  folder=$(stage windows "$name")
  # Windows readers expect CR LF in a text file.
  sed -i 's/$/\r/' "$folder/ReadMe.txt"
  rm -f "$out/$name.zip"
  (cd "$(dirname "$folder")" && bsdtar --format zip -cf "$out/$name.zip" "$name")
  made+=("$out/$name.zip")
fi
if [[ -f "$root/build/linux/CMakeCache.txt" ]]; then
  name=TARVO-$version-linux-x86_64
  folder=$(stage linux "$name")
  tar -C "$(dirname "$folder")" -czf "$out/$name.tar.gz" "$name"
  made+=("$out/$name.tar.gz")
fi
((${#made[@]})) || { echo "package: nothing built; build a preset first" >&2; exit 1; }
printf '%s\n' "${made[@]}"
