// Real SIP traffic captured here, one row per capture: every frame goes
// through the link-layer stripping and ParseSipPacket, as the watcher does.

#include "pcap_file.h"

#include <sipwatch/core/link_layer.h>
#include <sipwatch/core/sip_packet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class LoopbackHost final : public sipwatch::HostAddresses {
public:
    std::optional<std::vector<sipwatch::Ipv4Address>> lookup() override
    {
        return std::vector<sipwatch::Ipv4Address>{{127, 0, 0, 1}};
    }
};

struct Row {
    const char* file;
    int linkType;
    std::vector<std::string> expected;
};

TEST(SipCaptures, EachCaptureCallsItsHooks)
{
    const Row rows[] = {
        {"invite_cancel_lo.pcap", sipwatch::link_type::kEthernet, {"invite", "cancel"}},
        // 180 Ringing and both 200 OK responses sort after CANCEL, ACK and BYE after ACCEPT.
        {"call_any.pcap", sipwatch::link_type::kLinuxCooked, {"invite", "cancel", "cancel", "accept", "accept", "cancel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const auto capture = sipwatch_tests::readPcap(std::string(TELVANE_SIP_CAPTURES) + "/" + row.file);
        ASSERT_EQ(capture.linkType, row.linkType);
        std::vector<std::string> calls;
        const sipwatch::SipHooks hooks{[&](int) { calls.push_back("invite"); }, [&](int) { calls.push_back("cancel"); },
                                       [&](int) { calls.push_back("accept"); }};
        LoopbackHost host;
        for (const auto& frame : capture.frames) {
            const auto packet = sipwatch::ipv4Packet(capture.linkType, frame.data(), frame.size());
            ASSERT_TRUE(packet);
            std::vector<std::uint8_t> buffer(packet->data, packet->data + std::min(packet->size, sipwatch::kReceiveBufferSize));
            sipwatch::ParseSipPacket(buffer.data(), buffer.size(), packet->size, hooks, host);
        }
        EXPECT_EQ(calls, row.expected);
    }
}

} // namespace
