/*
 * Checks sipwatch::ipv4Packet, which finds the IPv4 packet inside a captured frame for a given
 * link type, and ReceiveBackoff, which sets the pause after each failed receive. Frames are built
 * byte by byte by small helpers. Each table row gives the offset where the packet must start, or
 * -1 when the function must return nothing. The checks also show that the result points into the
 * caller's frame and runs to the frame's end.
 */
#include <sipwatch/core/link_layer.h>
#include <sipwatch/core/receive_backoff.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lt = sipwatch::link_type;

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kIpv4{0x45, 0x00, 0x00, 0x1C, 0xAA};
const Bytes kIpv6{0x60, 0x00, 0x00, 0x00, 0xAA};

// head is taken by value, so each call appends to its own copy and the shared constants stay
// unchanged.
Bytes join(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes ethernet(std::vector<std::uint16_t> types)
{
    // Twelve zero bytes fill the place of the two MAC addresses; each type is then written
    // big-endian.
    Bytes b(12, 0);
    for (std::uint16_t t : types) {
        b.push_back(static_cast<std::uint8_t>(t >> 8));
        b.push_back(static_cast<std::uint8_t>(t));
        // Two bytes of tag follow each VLAN type, so each tag adds four bytes: one plain type
        // gives offset 14, one tag gives 18 and two tags give 22.
        if (t == 0x8100 || t == 0x88A8)
            b.insert(b.end(), {0x00, 0x05});
    }
    return b;
}

Bytes cooked(std::uint16_t protocol)
{
    // The protocol sits in the last two bytes after 14 zero bytes, so IPv4 starts at 16.
    Bytes b(14, 0);
    b.push_back(static_cast<std::uint8_t>(protocol >> 8));
    b.push_back(static_cast<std::uint8_t>(protocol));
    return b;
}

Bytes cooked2(std::uint16_t protocol)
{
    // This form starts with the protocol and is padded to 20 bytes, so IPv4 starts at 20.
    Bytes b{static_cast<std::uint8_t>(protocol >> 8), static_cast<std::uint8_t>(protocol)};
    b.resize(20, 0);
    return b;
}

TEST(LinkLayer, StripsTheHeaderOfEachLinkType)
{
    struct Row {
        const char* name;
        int linkType;
        Bytes frame;
        int offset; // of the IPv4 packet; -1 when there is none
    };
    const Row rows[] = {
        {"Ethernet", lt::kEthernet, join(ethernet({0x0800}), kIpv4), 14},
        {"Ethernet, VLAN tag", lt::kEthernet, join(ethernet({0x8100, 0x0800}), kIpv4), 18},
        {"Ethernet, two VLAN tags", lt::kEthernet, join(ethernet({0x88A8, 0x8100, 0x0800}), kIpv4), 22},
        {"Ethernet, IPv6", lt::kEthernet, join(ethernet({0x86DD}), kIpv6), -1},
        {"Ethernet, ARP", lt::kEthernet, join(ethernet({0x0806}), kIpv4), -1},
        {"Ethernet header only", lt::kEthernet, ethernet({0x0800}), -1},
        {"Ethernet cut short", lt::kEthernet, Bytes(13, 0), -1},
        {"Linux cooked", lt::kLinuxCooked, join(cooked(0x0800), kIpv4), 16},
        {"Linux cooked, IPv6", lt::kLinuxCooked, join(cooked(0x86DD), kIpv6), -1},
        {"Linux cooked cut short", lt::kLinuxCooked, Bytes(15, 0), -1},
        {"Linux cooked v2", lt::kLinuxCooked2, join(cooked2(0x0800), kIpv4), 20},
        {"Linux cooked v2 cut short", lt::kLinuxCooked2, Bytes{0x08, 0x00, 0, 0}, -1},
        {"null, little-endian family", lt::kNull, join({2, 0, 0, 0}, kIpv4), 4},
        {"null, big-endian family", lt::kNull, join({0, 0, 0, 2}, kIpv4), 4},
        {"null, IPv6 family", lt::kNull, join({24, 0, 0, 0}, kIpv6), -1},
        {"loop, network order", lt::kLoop, join({0, 0, 0, 2}, kIpv4), 4},
        {"loop, host order is not its order", lt::kLoop, join({2, 0, 0, 0}, kIpv4), -1},
        {"raw IPv4", lt::kRaw, kIpv4, 0},
        {"raw IPv6", lt::kRaw, kIpv6, -1},
        {"IPv4 link type", lt::kIpv4, kIpv4, 0},
        {"empty frame", lt::kRaw, {}, -1},
        {"unknown link type", 147, join(ethernet({0x0800}), kIpv4), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto packet = sipwatch::ipv4Packet(row.linkType, row.frame.data(), row.frame.size());
        // Every row without an IPv4 packet must return nothing. That includes a bare 14-byte
        // Ethernet header, where the packet after it would be empty.
        if (row.offset < 0) {
            EXPECT_FALSE(packet);
            continue;
        }
        const auto offset = static_cast<std::size_t>(row.offset);
        ASSERT_TRUE(packet);
        // Pointer equality shows that the result points into the caller's frame, not into a copy,
        // and its size must be all that follows the header.
        EXPECT_EQ(packet->data, row.frame.data() + offset);
        EXPECT_EQ(packet->size, row.frame.size() - offset);
    }
}

TEST(ReceiveBackoff, PausesLongerWithEachFailureInARowUpToFiveSeconds)
{
    sipwatch::ReceiveBackoff backoff;
    std::vector<std::uint32_t> pauses;
    // Each failure in a row doubles the pause from 100 ms. 3200 doubled is 6400, which is over the
    // cap, so the seventh failure and those after it give 5000.
    for (int i = 0; i < 8; ++i)
        pauses.push_back(backoff.failed());
    EXPECT_EQ(pauses, (std::vector<std::uint32_t>{100, 200, 400, 800, 1600, 3200, 5000, 5000}));
    // A success ends the run, so the next failure starts again at 100.
    backoff.succeeded();
    EXPECT_EQ(backoff.failed(), 100u);
}

} // namespace
