/*
 * Drives sipwatch::ParseSipPacket with IPv4 packets from buildPacket and records which of the
 * three hooks it calls, and with what argument. A fake HostAddresses supplies the local addresses
 * and counts how often it is asked. One table covers the first-line rules, the port and address
 * checks, the IP header length, and short or oversized buffers. Further tests cover an unavailable
 * address list, when addresses are looked up, and IsLocalAddress's exact text match.
 */
#include "packet_builder.h"

#include <sipwatch/core/sip_packet.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using sipwatch::Ipv4Address;
using sipwatch::ParseSipPacket;
using sipwatch::SipHooks;
using sipwatch_tests::buildPacket;
using sipwatch_tests::PacketFields;

namespace {

class FakeHost final : public sipwatch::HostAddresses {
public:
    std::optional<std::vector<Ipv4Address>> addresses{std::vector<Ipv4Address>{{192, 0, 2, 10}, {127, 0, 0, 1}}};
    int lookups = 0;

    std::optional<std::vector<Ipv4Address>> lookup() override
    {
        // Counts every call, so tests can tell whether the parser asked and how often.
        ++lookups;
        return addresses;
    }
};

struct Recorder {
    std::vector<std::string> calls;
    SipHooks hooks()
    {
        auto record = [this](const char* name) {
            // Each hook records its name and argument, such as invite(0), in call order.
            return [this, name](int arg) { calls.push_back(std::string(name) + "(" + std::to_string(arg) + ")"); };
        };
        // In the order invite, cancel, accept, as SipHooks is initialised elsewhere in these tests
        // too.
        return {record("invite"), record("cancel"), record("accept")};
    }
};

const std::string kInvite = "INVITE sip:alice@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.20\r\n\r\n";

std::vector<std::uint8_t> packetWith(std::string payload)
{
    PacketFields s;
    s.payload = std::move(payload);
    return buildPacket(s);
}

PacketFields withPorts(std::uint16_t source, std::uint16_t destination)
{
    PacketFields s;
    s.sourcePort = source;
    s.destinationPort = destination;
    s.payload = kInvite;
    return s;
}

// The start of a valid INVITE packet cut to n bytes. 20 ends the IP header and 28 would end the
// UDP header, so 24 and 27 stop inside it.
std::vector<std::uint8_t> firstBytes(std::size_t n) { auto p = packetWith(kInvite); p.resize(n); return p; }

struct Row {
    const char* name;
    std::vector<std::uint8_t> packet;
    std::vector<std::string> expected;
    std::size_t bufferSize = 0; // 0: exactly the packet
    std::size_t received = 0;   // 0: the buffer's size
};

std::vector<Row> rows()
{
    // Every hook call the rows expect carries the argument 0.
    const std::vector<std::string> invite{"invite(0)"}, cancel{"cancel(0)"}, accept{"accept(0)"}, none{};

    PacketFields tcp;
    tcp.protocol = 6;
    tcp.payload = kInvite;
    PacketFields remote;
    remote.destination = {192, 0, 2, 99};
    remote.payload = kInvite;
    // The source is local and the destination is remote. Expecting no hook shows that only the
    // destination's locality counts.
    PacketFields localSource = remote; // sent by this host to another
    localSource.source = {192, 0, 2, 10};
    // Options first, then the UDP header: the ports are read after them.
    PacketFields options;
    // The ports behind these bytes stay at 5060, so invite is expected only if the ports are read
    // at the header length the first byte gives, not at offset 20.
    options.options = {0x01, 0x01, 0x01, 0x00};
    options.payload = kInvite;
    PacketFields optionsLookLikeSip;
    // At offset 20 these bytes read as 5060 twice, while the real ports are 1024 and 1025, so no
    // hook is expected.
    optionsLookLikeSip.options = {0x13, 0xC4, 0x13, 0xC4};
    optionsLookLikeSip.sourcePort = 1024;
    optionsLookLikeSip.destinationPort = 1025;
    optionsLookLikeSip.payload = kInvite;
    PacketFields badIhl;
    badIhl.payload = kInvite;
    auto shortHeader = buildPacket(badIhl);
    shortHeader[0] = 0x44; // a header length below 20 bytes

    std::string full = "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n";
    // Adding the 20-byte IP and 8-byte UDP headers to 5972 payload bytes makes a 6000-byte packet,
    // exactly the buffer that row sets.
    full.resize(5972, 'x');
    std::string oversized = full;
    // 8028 bytes against a 6000-byte buffer: the received size passes the buffer's end, and the
    // first line must still be found in what fits.
    oversized.resize(8000, 'y');

    // The rows expect INVITE at the start, or after one byte of any kind, to call invite, and
    // leading line feeds are skipped. Otherwise the first line is compared as text: one sorting at
    // or after CANCEL calls cancel, one at or after ACCEPT but before CANCEL calls accept, and
    // anything before ACCEPT calls nothing. That includes a digit, a blank or a prefix of ACCEPT.
    // A NUL ends the text.
    return {
        {"INVITE", packetWith(kInvite), invite},
        {"one blank before INVITE", packetWith(" " + kInvite), invite},
        {"any one byte before INVITE", packetWith("\rINVITE sip:a SIP/2.0\r\n"), invite},
        {"two blanks before INVITE", packetWith("  " + kInvite), none},
        {"leading line feeds", packetWith("\n\n\n" + kInvite), invite},
        {"INVITE on the second line only", packetWith("BYE sip:a SIP/2.0\r\nINVITE\r\n"), accept},
        {"CANCEL", packetWith("CANCEL sip:alice@192.0.2.10 SIP/2.0\r\n"), cancel},
        {"BYE", packetWith("BYE sip:alice@192.0.2.10 SIP/2.0\r\n"), accept},
        {"ACK", packetWith("ACK sip:alice@192.0.2.10 SIP/2.0\r\n"), accept},
        {"OPTIONS", packetWith("OPTIONS sip:alice@192.0.2.10 SIP/2.0\r\n"), cancel},
        {"ACCEPT itself", packetWith("ACCEPT"), accept},
        {"a prefix of ACCEPT", packetWith("ACCEP"), none},
        {"SIP/2.0 180 Ringing", packetWith("SIP/2.0 180 Ringing\r\n"), cancel},
        {"line begins with a digit", packetWith("180 Ringing\r\n"), none},
        {"line begins with a blank", packetWith(" BYE sip:a SIP/2.0\r\n"), none},
        {"lower-case invite sorts after CANCEL", packetWith("invite sip:alice@192.0.2.10 SIP/2.0\r\n"), cancel},
        {"INVITE after a NUL is not read", packetWith(std::string("\0INVITE", 7)), none},
        {"TCP", buildPacket(tcp), none},
        {"UDP from port 5060 only", buildPacket(withPorts(5060, 40000)), invite},
        {"UDP to port 5060 only", buildPacket(withPorts(40000, 5060)), invite},
        {"UDP on other ports", buildPacket(withPorts(5061, 40000)), none},
        {"destination not local", buildPacket(remote), none},
        {"sent by this host to another", buildPacket(localSource), none},
        {"IP options: ports after them", buildPacket(options), invite},
        {"IP options that look like SIP ports", buildPacket(optionsLookLikeSip), none},
        {"IP header length below 20", shortHeader, none},
        {"0 bytes", {}, none},
        {"20 bytes", firstBytes(20), none},
        {"24 bytes", firstBytes(24), none},
        {"27 bytes", firstBytes(27), none},
        {"empty payload", packetWith(""), none},
        {"payload of 5972 bytes fills the buffer", packetWith(full), invite, 6000},
        {"payload of 8000 bytes, cut to the buffer", packetWith(oversized), invite, 6000},
        {"received length beyond the buffer", packetWith(kInvite), invite, 0, 1u << 20},
    };
}

TEST(ParseSipPacket, FirstLineDecidesTheHook)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // The packet in a buffer of exactly the tested size: a read past it is
        // reported by the address sanitizer.
        const std::size_t size = row.bufferSize ? row.bufferSize : row.packet.size();
        // Copies at most size bytes and zero-pads the rest, so the buffer is exactly size long;
        // the oversized row keeps only its first 6000 bytes.
        std::vector<std::uint8_t> buffer(row.packet.begin(), row.packet.begin() + std::min(size, row.packet.size()));
        buffer.resize(size);
        FakeHost host;
        Recorder recorder;
        // The received length comes from the row or from the whole packet, so it can exceed the
        // buffer, as with 8028 or 1 << 20.
        ParseSipPacket(buffer.data(), buffer.size(), row.received ? row.received : row.packet.size(), recorder.hooks(),
                       host);
        EXPECT_EQ(recorder.calls, row.expected);
    }
}

TEST(ParseSipPacket, HostAddressesUnavailableMeansNotLocal)
{
    FakeHost host;
    // With no address list, no address is local, so even a valid INVITE calls no hook.
    host.addresses.reset();
    Recorder recorder;
    const auto packet = packetWith(kInvite);
    ParseSipPacket(packet.data(), packet.size(), packet.size(), recorder.hooks(), host);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{});
}

TEST(ParseSipPacket, AddressLookedUpOnlyForSipPackets)
{
    FakeHost host;
    Recorder recorder;
    PacketFields other = withPorts(53, 40000);
    auto packet = buildPacket(other);
    // Port 53 to 40000 is not SIP traffic, so no lookup is made.
    ParseSipPacket(packet.data(), packet.size(), packet.size(), recorder.hooks(), host);
    EXPECT_EQ(host.lookups, 0);
    packet = packetWith(kInvite);
    ParseSipPacket(packet.data(), packet.size(), packet.size(), recorder.hooks(), host);
    ParseSipPacket(packet.data(), packet.size(), packet.size(), recorder.hooks(), host);
    EXPECT_EQ(host.lookups, 2); // anew for every packet
}

TEST(IsLocalAddress, ComparesTheDottedTextByteForByte)
{
    struct Case {
        const char* text;
        bool local;
    };
    const Case cases[] = {{"192.0.2.10", true},  {"127.0.0.1", true},  {"192.0.2.1", false},
                          {"192.0.2.100", false}, {"192.0.2.010", false}, {"192.0.2.10 ", false},
                          {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FakeHost host;
        EXPECT_EQ(sipwatch::IsLocalAddress(c.text, host), c.local);
    }
    FakeHost none;
    // With no list, nothing is local.
    none.addresses.reset();
    EXPECT_FALSE(sipwatch::IsLocalAddress("192.0.2.10", none));
}

} // namespace
