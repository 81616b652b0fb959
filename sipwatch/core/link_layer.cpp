/*
 * Strips the link header that the link type names (Ethernet with up to two VLAN tags, a 4-byte
 * address family, or a Linux cooked header) and answers the bytes after it. Each helper reads from
 * its own copy of the cursor.
 */
#include <sipwatch/core/link_layer.h>

#include <sipwatch/core/byte_cursor.h>

namespace sipwatch {

namespace {

constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
// The IPv4 address family as the family header carries it.
constexpr std::uint32_t kFamilyInet = 2;

std::optional<PacketBytes> rest(const ByteCursor& c)
{
    const auto text = c.rest();
    // An empty packet is never answered, so callers may read data[0].
    if (text.empty())
        return std::nullopt;
    return PacketBytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<PacketBytes> ifVersion4(const ByteCursor& c)
{
    const auto packet = rest(c);
    // The version is the first byte's high nibble: 0x45 gives 4.
    if (!packet || (packet->data[0] >> 4) != 4)
        return std::nullopt;
    return packet;
}

std::optional<PacketBytes> ethernet(ByteCursor c)
{
    // Skips the destination and source MAC addresses to reach the EtherType.
    if (!c.skip(12))
        return std::nullopt;
    auto type = c.u16be();
    // Up to two VLAN tags.
    for (int tags = 0; type && (*type == kEtherVlan || *type == kEtherQinQ) && tags < 2; ++tags) {
        // Skips the tag's 2-byte control field; the inner EtherType follows it.
        if (!c.skip(2))
            return std::nullopt;
        type = c.u16be();
    }
    if (!type || *type != kEtherIpv4)
        return std::nullopt;
    return rest(c);
}

std::optional<PacketBytes> family(ByteCursor c, bool networkOrder)
{
    const auto bytes = c.bytes(4);
    if (!bytes)
        return std::nullopt;
    const std::uint8_t* b = *bytes;
    const std::uint32_t big = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    const std::uint32_t little = std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
    // Host order is the capturing machine's, which may not be ours.
    if (networkOrder ? big != kFamilyInet : big != kFamilyInet && little != kFamilyInet)
        return std::nullopt;
    return ifVersion4(c);
}

std::optional<PacketBytes> cooked(ByteCursor c, std::size_t protocolAt, std::size_t headerSize)
{
    // The protocol is read from a copy, so c still points at the start of the header it then
    // skips.
    ByteCursor header = c;
    if (!header.skip(protocolAt))
        return std::nullopt;
    const auto protocol = header.u16be();
    if (!protocol || *protocol != kEtherIpv4 || !c.skip(headerSize))
        return std::nullopt;
    return rest(c);
}

} // namespace

std::optional<PacketBytes> ipv4Packet(int linkType, const std::uint8_t* frame, std::size_t captured)
{
    const ByteCursor c(frame, captured);
    switch (linkType) {
    case link_type::kEthernet: return ethernet(c);
    case link_type::kNull: return family(c, false);
    case link_type::kLoop: return family(c, true);
    // Cooked v1 holds its protocol at byte 14 of a 16-byte header; v2 holds it at byte 0 of a
    // 20-byte header.
    case link_type::kLinuxCooked: return cooked(c, 14, 16);
    case link_type::kLinuxCooked2: return cooked(c, 0, 20);
    case link_type::kRaw:
    case link_type::kRawOpenBsd:
    case link_type::kRawLinktype:
    case link_type::kIpv4: return ifVersion4(c);
    default: return std::nullopt;
    }
}

} // namespace sipwatch
