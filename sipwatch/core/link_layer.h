#pragma once
// The IPv4 packet inside a captured frame, by the capture's link type.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sipwatch {

// Link types (pcap DLT_* values) the watcher knows.
namespace link_type {
constexpr int kNull = 0;       // 4-byte address family, host order (loopback on Windows and BSD)
constexpr int kEthernet = 1;   // also what Wine's capture reports for Linux loopback
constexpr int kRaw = 12;
constexpr int kRawOpenBsd = 14;
constexpr int kRawLinktype = 101;
constexpr int kLoop = 108;     // 4-byte address family, network order
constexpr int kLinuxCooked = 113;
constexpr int kIpv4 = 228;
constexpr int kLinuxCooked2 = 276;
} // namespace link_type

struct PacketBytes {
    const std::uint8_t* data;
    std::size_t size;
};

// The IPv4 packet the frame carries; nothing for other protocols, unknown
// link types and frames shorter than their link header.
std::optional<PacketBytes> ipv4Packet(int linkType, const std::uint8_t* frame, std::size_t captured);

} // namespace sipwatch
