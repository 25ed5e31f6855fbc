#!/usr/bin/env bash
# Runs one Windows executable under wine; CMake's emulator for the windows preset.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_prepare
exec wine "$@"
