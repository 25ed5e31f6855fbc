#!/usr/bin/env bash
# The test command: installs what is missing, builds both presets and runs every test
# (Linux natively, Windows under wine), then the fuzzers for a short while.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" || exit 1
source "$root/scripts/xvfb-env.sh"
source "$root/scripts/wine-env.sh"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed_steps=()

step() {  # step NAME COMMAND...: runs one step, remembers a failure, goes on
  local name=$1; shift
  echo "=== $name"
  "$@" 2>&1 | tee -a "$log"
  local rc=${PIPESTATUS[0]}
  ((rc == 0)) || failed_steps+=("$name")
  return $rc
}

jobs=$(nproc)
# A second run, or a run from another clone on the same machine, compiles only what changed:
# ccache keys its cache on paths relative to the clone.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$root
fi
for preset in linux windows fuzz; do
  if step "configure $preset" cmake --preset "$preset" >/dev/null &&
     step "build $preset" cmake --build --preset "$preset" -j "$jobs"; then
    if [[ $preset == windows ]]; then
      xvfb_start
      wine_prepare
      wineserver -p 2>/dev/null   # one wineserver for the whole run
    fi
    [[ $preset == linux ]] && xvfb_start
    # wine now and then fails to start a program under load; a Windows suite that fails is run
    # once more, and ctest's output still shows the first failure.
    retry=()
    [[ $preset == windows ]] && retry=(--repeat until-pass:2)
    step "test $preset" ctest --preset "$preset" -j "$jobs" "${retry[@]}"
  fi
done
# The two downloads, made from what was just built and tried from fresh folders.
if step "package" scripts/package.sh "$root/build/packages"; then
  step "test packages" tests/package/package_test.sh "$root/build/packages"
fi
[[ -n "${WINEPREFIX:-}" ]] && wineserver -k 2>/dev/null

# One closing line over every suite.
read -r passed failed < <(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\)$/\1 \2/p' "$log" |
  awk '{f += $1; p += $2 - $1} END {print p+0, f+0}')
if ((${#failed_steps[@]})); then
  echo "failed steps: ${failed_steps[*]}"
fi
echo "$passed passed, $failed failed"
((${#failed_steps[@]} == 0 && failed == 0))
