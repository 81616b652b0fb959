#!/usr/bin/env bash
# Benchmarks, printing figures (they assert nothing):
#   scripts/benchmark.sh [presses]      under Wine: the latency from a handset key
#                                       report to the command at Skype during a call
#                                       (default 1000 presses)
#   scripts/benchmark.sh sip [calls]    the SIP watcher: packets per second through
#                                       its packet rules beside libpcap's filter
#                                       (native), and under Wine the latency from an
#                                       INVITE leaving SIPp to the ringer command at
#                                       the handset (default 200 calls; needs root)
set -euo pipefail
cd "$(dirname "$0")/.."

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
cmake --build --preset windows-x64 --target key_latency_benchmark >/dev/null

source scripts/lib/wine-session.sh
trap wine_session_stop EXIT
wine_session_start build/wine-bench
wine build/windows-x64/bin/key_latency_benchmark.exe "${1:-1000}" 2> >(grep -v '^ALSA lib' >&2)
