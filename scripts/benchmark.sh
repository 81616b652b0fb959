#!/usr/bin/env bash
# Benchmarks, printing figures (they assert nothing):
#   scripts/benchmark.sh [presses]      under Wine: the latency from a handset key
#                                       report to the command at Skype during a call,
#                                       beside a plain program's floor for the same
#                                       hops (default 1000 presses)
#   scripts/benchmark.sh idle [seconds] under Wine: telvane's idle CPU (Skype selected
#                                       with no Skype; SJ Phone selected) beside a plain
#                                       dialog's, and the wineserver's (default 60 s each)
#   scripts/benchmark.sh softphones [seconds]
#                                       under Wine: one softphone discovery cycle with
#                                       20, 200 and 1000 windows, and telvane's idle CPU
#                                       with SJ Phone selected beside a plain dialog's
#                                       (default 60 s)
#   scripts/benchmark.sh sip [calls]    the SIP watcher: packets per second through
#                                       its packet rules beside libpcap's filter
#                                       (native), and under Wine the latency from an
#                                       INVITE leaving SIPp to the ringer command at
#                                       the handset (default 200 calls; needs root)
set -euo pipefail
cd "$(dirname "$0")/.."

bench=key_latency_benchmark
if [ "${1:-}" = softphones ]; then
    bench=softphone_benchmark
    shift
elif [ "${1:-}" = idle ]; then
    bench=idle_benchmark
    shift
fi

scripts/install-deps.sh

if [ "${1:-}" = sip ]; then
    cmake --preset native >/dev/null
    cmake --build --preset native --target sip_parse_benchmark >/dev/null
    build/native/tests/native/sipwatch/sip_parse_benchmark
    echo

    cmake --preset windows-x64 >/dev/null
    cmake --build --preset windows-x64 --target sip_latency_benchmark >/dev/null
    source scripts/lib/sip-netns.sh
    reason=$(sip_netns_reason)
    if [ -n "$reason" ]; then
        echo "SIP latency benchmark left out: it $reason"
        exit 0
    fi
    trap sip_netns_down EXIT
    sip_netns_up
    ip netns exec "$SIP_NETNS_HOST" bash -c '
        source scripts/lib/wine-session.sh
        trap wine_session_stop EXIT
        wine_session_start build/wine-bench
        wine build/windows-x64/bin/sip_latency_benchmark.exe "$1" 2> >(grep -v "^ALSA lib" >&2)
    ' _ "${2:-200}"
    exit
fi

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

if [ "$bench" != key_latency_benchmark ]; then
    wine "build/windows-x64/bin/$bench.exe" "${1:-60}" 2> >(grep -v '^ALSA lib' >&2)
else
    wine "build/windows-x64/bin/$bench.exe" "${1:-1000}" 2> >(grep -v '^ALSA lib' >&2)
fi
