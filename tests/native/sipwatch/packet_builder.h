/*
 * Builds an IPv4 packet with an 8-byte UDP-style header from PacketFields. All fields are
 * big-endian and both checksums are left at zero.
 */
#pragma once
// IPv4 packets built byte by byte for the watcher's tests.

#include <sipwatch/core/sip_packet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sipwatch_tests {

struct PacketFields {
    std::uint8_t protocol = 17;
    sipwatch::Ipv4Address source{192, 0, 2, 20};
    sipwatch::Ipv4Address destination{192, 0, 2, 10};
    std::uint16_t sourcePort = 5060;
    std::uint16_t destinationPort = 5060;
    std::vector<std::uint8_t> options; // a multiple of 4 bytes
    std::string payload;
};

inline std::vector<std::uint8_t> buildPacket(const PacketFields& s)
{
    // The fixed 20 bytes plus the options. With four option bytes the header is 24, and the first
    // byte carries 24/4 = 6 in its low four bits.
    const std::size_t header = 20 + s.options.size();
    const std::size_t total = header + 8 + s.payload.size();
    std::vector<std::uint8_t> p;
    p.reserve(total);
    auto u16 = [&](std::size_t v) {
        p.push_back(static_cast<std::uint8_t>(v >> 8));
        p.push_back(static_cast<std::uint8_t>(v));
    };
    p.push_back(static_cast<std::uint8_t>(0x40 | header / 4));
    p.push_back(0);
    u16(total & 0xFFFF);
    u16(0x1234);
    u16(0);
    p.push_back(64);
    // Only this byte changes for other protocols; the UDP-style header below is written whatever
    // it says.
    p.push_back(s.protocol);
    u16(0);
    p.insert(p.end(), s.source.begin(), s.source.end());
    p.insert(p.end(), s.destination.begin(), s.destination.end());
    p.insert(p.end(), s.options.begin(), s.options.end());
    u16(s.sourcePort);
    u16(s.destinationPort);
    u16((8 + s.payload.size()) & 0xFFFF);
    u16(0);
    p.insert(p.end(), s.payload.begin(), s.payload.end());
    return p;
}

} // namespace sipwatch_tests
