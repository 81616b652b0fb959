# Sourced: two network namespaces of our own joined by a veth pair, for
# playing SIP calls at telvane. telvane's side ("host") gets .1, SIPp's side
# ("peer") gets .2 of a private /24. Wine's sockets live in its wineserver's
# namespace, so the whole Wine session runs inside the host namespace.
#
#   sip_netns_reason      prints why the namespaces cannot be made (empty: they can);
#                         it tries by making and deleting a namespace of its own
#   sip_netns_up          makes them; exports TELVANE_SIP_PEER_NS, TELVANE_SIP_TARGET,
#                         TELVANE_SIP_PEER_ADDR, TELVANE_SIP_SCENARIOS; sets SIP_NETNS_HOST
#   sip_netns_down        ends every process left in them and deletes them

SIP_NETNS_HOST=""
SIP_NETNS_PEER=""
_sip_netns_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

sip_netns_reason() {
    if [ "$(id -u)" -ne 0 ]; then echo "needs root (network namespaces)"; return; fi
    command -v ip >/dev/null || { echo "needs ip (iproute2)"; return; }
    command -v sipp >/dev/null || { echo "needs sipp (sip-tester)"; return; }
    # Listing works without the right to make one (root in an unprivileged
    # container): make a throw-away namespace with a veth pair in it instead.
    local probe="telvane-probe-$$" error
    if ! error=$(ip netns add "$probe" 2>&1); then
        echo "cannot make a network namespace here: ${error:-ip netns add failed}"
        return
    fi
    if ! error=$(ip -n "$probe" link add tvprobe0 type veth peer name tvprobe1 2>&1); then
        ip netns del "$probe" 2>/dev/null
        echo "cannot make a veth pair here: ${error:-ip link add failed}"
        return
    fi
    ip netns del "$probe" 2>/dev/null || true
}

sip_netns_up() {
    local tag=$$ net=$(( $$ % 250 + 1 ))
    SIP_NETNS_HOST="telvane-sip-$tag"
    SIP_NETNS_PEER="telvane-sipp-$tag"
    ip netns add "$SIP_NETNS_HOST" || return 1
    ip netns add "$SIP_NETNS_PEER" || { sip_netns_down; return 1; }
    ip link add "tvh$tag" netns "$SIP_NETNS_HOST" type veth peer name "tvp$tag" netns "$SIP_NETNS_PEER" ||
        { sip_netns_down; return 1; }
    ip -n "$SIP_NETNS_HOST" addr add "10.77.$net.1/24" dev "tvh$tag"
    ip -n "$SIP_NETNS_PEER" addr add "10.77.$net.2/24" dev "tvp$tag"
    local ns
    for ns in "$SIP_NETNS_HOST" "$SIP_NETNS_PEER"; do
        ip -n "$ns" link set lo up
    done
    ip -n "$SIP_NETNS_HOST" link set "tvh$tag" up
    # The host's name resolves to telvane's address inside its namespace
    # (ip netns exec puts this file in place of /etc/hosts there). Wine's own
    # look-up of the host name answers the interface addresses anyway.
    mkdir -p "/etc/netns/$SIP_NETNS_HOST"
    printf '127.0.0.1\tlocalhost\n10.77.%s.1\t%s\n' "$net" "$(hostname)" >"/etc/netns/$SIP_NETNS_HOST/hosts"
    ip -n "$SIP_NETNS_PEER" link set "tvp$tag" up
    export TELVANE_SIP_PEER_NS="$SIP_NETNS_PEER"
    export TELVANE_SIP_TARGET="10.77.$net.1"
    export TELVANE_SIP_PEER_ADDR="10.77.$net.2"
    export TELVANE_SIP_SCENARIOS
    TELVANE_SIP_SCENARIOS=$(cd "$_sip_netns_lib/../../tests/sip" && pwd)
}

sip_netns_down() {
    local ns pid
    for ns in "$SIP_NETNS_HOST" "$SIP_NETNS_PEER"; do
        [ -n "$ns" ] || continue
        # Only our own programs run in our namespaces.
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
        ip netns del "$ns" 2>/dev/null || true
        rm -rf "/etc/netns/$ns"
    done
    SIP_NETNS_HOST=""
    SIP_NETNS_PEER=""
}
