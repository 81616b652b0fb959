#!/usr/bin/env bash
# Soak under Wine, printing its figures:
#   scripts/soak.sh           10000 key reports during a call, 1000 plug cycles,
#                             Skype vanishing and returning 100 times
#   scripts/soak.sh --short   1000, 100 and 5 (what the test command runs)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 --target telvane_soak >/dev/null

source scripts/lib/wine-session.sh
trap wine_session_stop EXIT
wine_session_start build/wine-soak
wine build/windows-x64/bin/telvane_soak.exe "$@" 2> >(grep -v '^ALSA lib' >&2)
