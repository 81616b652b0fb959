#!/usr/bin/env bash
# The SIP ring tests: telvane's whole Wine session (Xvfb, prefix, wineserver)
# inside a network namespace of its own, SIPp in a second one over a veth
# pair. Needs root and ip; skipped (exit 77) with the reason otherwise.
#   sip-netns-test.sh <sipwatch_wine_tests.exe> [gtest arguments]
set -uo pipefail
tests_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../../scripts/lib/sip-netns.sh
source "$root/scripts/lib/sip-netns.sh"

reason=$(sip_netns_reason)
if [ -n "$reason" ]; then
    echo "SKIPPED: the SIP ring tests under Wine $reason"
    exit 77
fi

trap sip_netns_down EXIT
sip_netns_up || { echo "could not make the network namespaces"; exit 1; }
echo "telvane at $TELVANE_SIP_TARGET in $SIP_NETNS_HOST, SIPp at $TELVANE_SIP_PEER_ADDR in $TELVANE_SIP_PEER_NS"

ip netns exec "$SIP_NETNS_HOST" bash -c '
    source "$1/scripts/lib/wine-session.sh"
    trap wine_session_stop EXIT
    wine_session_start "$2" || exit 1
    exe=$3
    shift 3
    wine "$exe" "$@" 2> >(grep -v "^ALSA lib" >&2)
' _ "$root" "$PWD/sip-netns-run" "$tests_exe" "$@"
