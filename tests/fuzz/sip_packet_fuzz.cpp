// Any bytes as a received packet, as a frame of any known link type, and with
// a received length that claims more than was received.

#include <sipwatch/core/link_layer.h>
#include <sipwatch/core/sip_packet.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class Host final : public sipwatch::HostAddresses {
public:
    std::optional<std::vector<sipwatch::Ipv4Address>> lookup() override
    {
        return std::vector<sipwatch::Ipv4Address>{{127, 0, 0, 1}, {10, 77, 0, 1}};
    }
};

const int kLinkTypes[] = {0, 1, 12, 14, 101, 108, 113, 228, 276};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Host host;
    int calls = 0;
    const sipwatch::SipHooks hooks{[&](int) { ++calls; }, [&](int) { ++calls; }, [&](int) { ++calls; }};

    // An exact-size copy, so that any read past the end is caught.
    const std::vector<std::uint8_t> packet(data, data + size);
    sipwatch::ParseSipPacket(packet.data(), packet.size(), packet.size(), hooks, host);
    sipwatch::ParseSipPacket(packet.data(), packet.size(), packet.size() * 2 + 6000, hooks, host);

    if (size > 0) {
        const int linkType = kLinkTypes[data[0] % (sizeof kLinkTypes / sizeof kLinkTypes[0])];
        const std::vector<std::uint8_t> frame(data + 1, data + size);
        if (const auto inner = sipwatch::ipv4Packet(linkType, frame.data(), frame.size()))
            sipwatch::ParseSipPacket(inner->data, inner->size, inner->size, hooks, host);
    }
    return 0;
}
