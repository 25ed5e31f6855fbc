#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are missing. Idempotent.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/debian-packages.txt" | grep -v '^\s*$')
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  # The package manager's progress goes to a log of its own; its tail is shown only on failure.
  log=${TARVO_SETUP_LOG:-${TMPDIR:-/tmp}/tarvo-setup.log}
  echo "setup: installing ${#missing[@]} Debian packages (progress in $log)"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  if ! { $sudo apt-get update -q &&
         DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; } \
       >"$log" 2>&1; then
    echo "setup: installing failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  echo "setup: installed ${missing[*]}"
fi
