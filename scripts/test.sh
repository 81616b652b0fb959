#!/usr/bin/env bash
# The one test command: installs what is missing, builds the native, 64-bit and
# 32-bit Windows configurations, and runs every test (Windows ones under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

# The run's time, passed or failed, once any Wine session is stopped.
finish() {
    local rc=$?
    ! declare -F wine_session_stop >/dev/null || wine_session_stop
    if [ "$rc" -eq 0 ]; then echo "scripts/test.sh: everything passed in ${SECONDS} s"
    else echo "scripts/test.sh: FAILED (exit $rc) after ${SECONDS} s"; fi
}
trap finish EXIT

scripts/install-deps.sh

for preset in native native-sanitize windows-x64 windows-x86; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done
scripts/package.sh   # the release zips and installers, listed with their sizes
scripts/check-reproducible.sh   # built again from a second copy: the same bytes

ctest --preset native
ctest --preset native-sanitize   # the same tests under AddressSanitizer and UBSan
scripts/fuzz.sh                  # every fuzz target for a bounded time
ctest --preset windows-x86   # what a 32-bit build can show here: its tables

source scripts/lib/wine-session.sh
wine_session_start build/wine-tests
# As root the SIP tests can make their network namespaces, so they must run: a skip fails.
if [ "$(id -u)" -eq 0 ]; then export TELVANE_REQUIRE_SIP_TESTS=1; fi
ctest --preset windows-x64 --label-exclude installer --output-junit wine-tests.xml
python3 scripts/lib/skipped-tests.py build/windows-x64/wine-tests.xml   # each skip with its reason
# Soak, short form (scripts/soak.sh runs the full one); prints its figures.
wine build/windows-x64/bin/telvane_soak.exe --short 2> >(grep -v '^ALSA lib' >&2)

# The installer on a machine of its own: a fresh session, as a new user's.
wine_session_stop
wine_session_start build/wine-install
ctest --preset windows-x64 --label-regex installer
