#!/usr/bin/env bash
# Benchmarks under Wine, printing figures (they assert nothing):
#   scripts/benchmark.sh [presses]   the latency from a handset key report to the
#                                    command at Skype during a call (default 1000)
#   scripts/benchmark.sh softphones [seconds]
#                                    one softphone discovery cycle with 20, 200 and
#                                    1000 windows, and telvane's idle CPU with SJ Phone
#                                    selected beside a plain dialog's (default 60 s)
set -euo pipefail
cd "$(dirname "$0")/.."

bench=key_latency_benchmark
if [ "${1:-}" = softphones ]; then
    bench=softphone_benchmark
    shift
fi

scripts/install-deps.sh
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 --target "$bench" >/dev/null

source scripts/lib/wine-session.sh
trap wine_session_stop EXIT
wine_session_start build/wine-bench

# This session's wineserver, so that its CPU can be read from /proc.
for pid in $(pgrep -x wineserver64 || true) $(pgrep -x wineserver || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
        export TELVANE_WINESERVER_PID=$pid
    fi
done

if [ "$bench" = softphone_benchmark ]; then
    wine "build/windows-x64/bin/$bench.exe" "${1:-60}" 2> >(grep -v '^ALSA lib' >&2)
else
    wine "build/windows-x64/bin/$bench.exe" "${1:-1000}" 2> >(grep -v '^ALSA lib' >&2)
fi
