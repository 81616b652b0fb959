#!/usr/bin/env bash
# The main job: telvane under Wine with the simulated handset, the Skype
# stand-in and the softphone stand-in, driven through a scripted session (start,
# a refused second copy, a softphone chosen from the tray menu surviving a
# restart, an X-Lite ring burst, a whole Skype call, a whole SJ Phone call, an
# X-Lite call from SIPp), printing a timeline of what the program, the handset,
# Skype, SJ Phone and SIPp did. The X-Lite call needs root (network namespaces)
# and is left out, with the reason, without it.
# `scripts/run.sh handset` runs the handset library alone instead;
# `scripts/run.sh handset-window [seconds]` shows the simulated handset to
# click, until its window is closed or for the seconds given (default 900).
# Uses $DISPLAY when TELVANE_USE_DISPLAY=1, a private Xvfb otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

session=telvane_session
[ "${1:-}" = handset ] && session=handset_session
# The handset in a window to click, with calls coming in: best on your display.
[ "${1:-}" = handset-window ] && session=handset_demo

scripts/install-deps.sh
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 --target "$session" >/dev/null

play() {
    source scripts/lib/wine-session.sh
    trap wine_session_stop EXIT
    wine_session_start build/wine-run
    # ALSA's complaints about the machine's missing sound card are not the session's.
    wine "build/windows-x64/bin/$session.exe" "$@" 2> >(grep -v '^ALSA lib' >&2)
}

# The X-Lite call needs SIPp and telvane in network namespaces of our own.
source scripts/lib/sip-netns.sh
reason=$(sip_netns_reason)
if [ "$session" = telvane_session ] && [ -z "$reason" ] && sip_netns_up; then
    trap sip_netns_down EXIT
    export session
    export -f play
    ip netns exec "$SIP_NETNS_HOST" bash -c 'play "$@"' play "${@:2}"
else
    [ "$session" = telvane_session ] && echo "The X-Lite call is left out: ${reason:-the network namespaces could not be made}" >&2
    play "${@:2}"
fi
