// Benchmark: packets per second through the watcher's per-packet work (link
// header, ParseSipPacket) on a trace of mixed traffic, beside libpcap's
// compiled filter "udp port 5060" on the same trace. Prints figures; asserts
// nothing. The trace is made here: mostly web, DNS and QUIC traffic, one
// packet in ten SIP (half of it addressed to this host).

#include "packet_builder.h"

#include <sipwatch/core/link_layer.h>
#include <sipwatch/core/sip_packet.h>

#include <pcap/pcap.h>

#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sipwatch_tests::buildPacket;
using sipwatch_tests::PacketFields;
using Frame = std::vector<std::uint8_t>;

// The destination of every generated packet except SIP between other hosts. It is also one of
// FixedHost's addresses, so that SIP counts as local.
const sipwatch::Ipv4Address kThisHost{192, 0, 2, 10};

Frame ethernet(const std::vector<std::uint8_t>& ip)
{
    // Twelve filler bytes where the MAC addresses go, then the IPv4 type, giving the 14-byte
    // header that ipv4Packet strips for Ethernet.
    Frame f(12, 0x02);
    f.push_back(0x08);
    f.push_back(0x00);
    f.insert(f.end(), ip.begin(), ip.end());
    return f;
}

std::vector<Frame> mixedTrace(std::size_t count)
{
    const char* sip[] = {"INVITE sip:alice@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 198.51.100.7\r\n\r\n",
                         "SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 192.0.2.10\r\n\r\n",
                         "BYE sip:alice@192.0.2.10 SIP/2.0\r\n\r\n", "OPTIONS sip:192.0.2.10 SIP/2.0\r\n\r\n"};
    std::vector<Frame> trace;
    // A fixed seed and a linear congruential step make the trace the same on every run, so figures
    // from different runs can be compared.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Bits from the upper half of the state give 0..99, which picks the mix by percent: 60 TCP
        // web, 20 DNS, 8 UDP to port 50001 from 443, 2 protocol 1, 10 SIP.
        const unsigned kind = (seed >> 16) % 100;
        PacketFields s;
        // The last source octet follows the generator, so sources vary from packet to packet.
        s.source = {198, 51, 100, static_cast<std::uint8_t>(seed >> 8)};
        s.destination = kThisHost;
        if (kind < 60) { // web over TCP: the UDP ports would be the TCP ports
            s.protocol = 6;
            s.sourcePort = 443;
            s.destinationPort = 50000;
            s.payload.assign(1400, 'w');
        } else if (kind < 80) {
            s.sourcePort = 53;
            s.destinationPort = 40000;
            s.payload.assign(80, 'd');
        } else if (kind < 88) {
            s.sourcePort = 443;
            s.destinationPort = 50001;
            s.payload.assign(1200, 'q');
        } else if (kind < 90) {
            s.protocol = 1;
            s.payload.assign(56, 'i');
        } else {
            // kind is 90..99 here, and kind % 4 picks one of the four messages.
            s.payload = sip[kind % 4];
            if (kind >= 95)
                s.destination = {203, 0, 113, 5}; // SIP between two other hosts
            // Odd kinds change only the source port. The destination stays 5060, so these packets
            // still match the libpcap filter and still pass a check for port 5060 on either side.
            if (kind % 2)
                s.sourcePort = 5062;
        }
        trace.push_back(ethernet(buildPacket(s)));
    }
    return trace;
}

class FixedHost final : public sipwatch::HostAddresses {
public:
    std::optional<std::vector<sipwatch::Ipv4Address>> lookup() override
    {
        // Lists kThisHost, so SIP addressed to it is local; the other address never appears as a
        // destination in the trace.
        return std::vector<sipwatch::Ipv4Address>{{127, 0, 1, 1}, kThisHost};
    }
};

// As the watcher does it: the host's name and its addresses, anew each time.
class ResolvedHost final : public sipwatch::HostAddresses {
public:
    std::optional<std::vector<sipwatch::Ipv4Address>> lookup() override
    {
        // Reading at most 79 bytes into a zeroed 80-byte array keeps a terminating NUL even when
        // the name is cut short.
        char name[80] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            return std::nullopt;
        const hostent* e = ::gethostbyname(name);
        if (!e || e->h_addrtype != AF_INET || e->h_length != 4)
            return std::nullopt;
        // kThisHost goes first so the trace's SIP still counts as local on a machine whose own
        // addresses differ; the resolved addresses follow.
        std::vector<sipwatch::Ipv4Address> all{kThisHost};
        for (char** a = e->h_addr_list; *a; ++a) {
            sipwatch::Ipv4Address x{};
            std::memcpy(x.data(), *a, 4);
            all.push_back(x);
        }
        return all;
    }
};

template <typename F>
double packetsPerSecond(const std::vector<Frame>& trace, int passes, F&& perFrame)
{
    // Keeps the highest rate over all passes.
    double best = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Frame& f : trace)
            perFrame(f);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, static_cast<double>(trace.size()) / s);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // The frame count comes from the first argument, with 200000 by default.
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const auto trace = mixedTrace(count);

    // A handle with no capture behind it, using the Ethernet link type and a 65535-byte snapshot
    // length, opened only so the filter can be compiled.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    bpf_program filter{};
    if (!dead || pcap_compile(dead, &filter, "udp port 5060", 1, PCAP_NETMASK_UNKNOWN) != 0) {
        std::fprintf(stderr, "pcap_compile failed\n");
        return 1;
    }

    std::size_t bpfMatches = 0, sipCalls = 0, sipResolvedCalls = 0;
    const double bpf = packetsPerSecond(trace, 5, [&](const Frame& f) {
        pcap_pkthdr h{};
        // The captured and original lengths are both the frame size, as for a frame captured
        // whole.
        h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
        // pcap_offline_filter returns non-zero on a match. The sum covers all five passes, which
        // is why it is divided by 5 when printed.
        bpfMatches += pcap_offline_filter(&filter, &h, f.data()) != 0;
    });

    FixedHost fixed;
    const sipwatch::SipHooks hooks{[&](int) { ++sipCalls; }, [&](int) { ++sipCalls; }, [&](int) { ++sipCalls; }};
    const double parse = packetsPerSecond(trace, 5, [&](const Frame& f) {
        // The buffer size and received size are both the packet size, as when the whole packet
        // fits the receive buffer.
        if (const auto p = sipwatch::ipv4Packet(sipwatch::link_type::kEthernet, f.data(), f.size()))
            sipwatch::ParseSipPacket(p->data, p->size, p->size, hooks, fixed);
    });

    ResolvedHost resolved;
    const sipwatch::SipHooks countResolved{[&](int) { ++sipResolvedCalls; }, [&](int) { ++sipResolvedCalls; },
                                           [&](int) { ++sipResolvedCalls; }};
    // A single pass, so sipResolvedCalls already counts one pass and is printed without dividing.
    const double parseResolved = packetsPerSecond(trace, 1, [&](const Frame& f) {
        if (const auto p = sipwatch::ipv4Packet(sipwatch::link_type::kEthernet, f.data(), f.size()))
            sipwatch::ParseSipPacket(p->data, p->size, p->size, countResolved, resolved);
    });

    std::printf("trace: %zu Ethernet frames, 90%% web/DNS/QUIC/ICMP, 10%% SIP (half to this host)\n", trace.size());
    std::printf("  libpcap filter \"udp port 5060\" (pcap_offline_filter)       %12.0f packets/s  (%zu of a pass match)\n",
                bpf, bpfMatches / 5);
    std::printf("  link header + ParseSipPacket, host addresses at hand     %12.0f packets/s  (%zu hooks a pass)\n",
                parse, sipCalls / 5);
    std::printf("  the same, host addresses looked up for each SIP packet   %12.0f packets/s  (%zu hooks)\n",
                parseResolved, sipResolvedCalls);
    std::printf("  ratio ParseSipPacket / libpcap filter: %.2f (addresses at hand), %.2f (looked up)\n", parse / bpf,
                parseResolved / bpf);
    // Frees the compiled program before closing the handle it was compiled with.
    pcap_freecode(&filter);
    pcap_close(dead);
    return 0;
}
