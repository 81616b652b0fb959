#!/usr/bin/env bash
# The SIP ring tests: telvane's whole Wine session (Xvfb, prefix, wineserver)
# inside a network namespace of its own, SIPp in a second one over a veth
# pair. Needs root and ip; skipped (exit 77) with the reason otherwise, also
# when any of the tests skips itself. With TELVANE_REQUIRE_SIP_TESTS=1 (the
# test command sets it when run as root) a skip is a failure instead.
#   sip-netns-test.sh <sipwatch_wine_tests.exe> [gtest arguments]
set -uo pipefail
tests_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../../scripts/lib/sip-netns.sh
source "$root/scripts/lib/sip-netns.sh"

# On stderr, so that it shows when the script runs by hand; ctest keeps it
# with the test's output.
skip() {
    if [ "${TELVANE_REQUIRE_SIP_TESTS:-0}" = 1 ]; then
        echo "FAILED: the SIP ring tests under Wine must run here (TELVANE_REQUIRE_SIP_TESTS=1), but: $1" >&2
        exit 1
    fi
    echo "SKIPPED: the SIP ring tests under Wine: $1" >&2
    exit 77
}

reason=$(sip_netns_reason)
[ -z "$reason" ] || skip "$reason"

log=$(mktemp)
trap 'sip_netns_down; rm -f "$log"' EXIT
sip_netns_up || { echo "could not make the network namespaces" >&2; exit 1; }
echo "telvane at $TELVANE_SIP_TARGET in $SIP_NETNS_HOST, SIPp at $TELVANE_SIP_PEER_ADDR in $TELVANE_SIP_PEER_NS"

ip netns exec "$SIP_NETNS_HOST" bash -c '
    source "$1/scripts/lib/wine-session.sh"
    trap wine_session_stop EXIT
    wine_session_start "$2" || exit 1
    exe=$3
    shift 3
    wine "$exe" "$@" 2> >(grep -v "^ALSA lib" >&2)
' _ "$root" "$PWD/sip-netns-run" "$tests_exe" "$@" | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
# GoogleTest's summary names the tests that skipped themselves, their reasons above it.
if grep -q '^\[  SKIPPED \]' "$log"; then
    skip "some of its tests skipped themselves (the reasons are above)"
fi
exit 0
