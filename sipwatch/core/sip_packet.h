#pragma once
// Recognition of SIP call set-up and tear-down in captured IPv4 packets.
// Platform-neutral: the host's addresses come through HostAddresses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sipwatch {

constexpr std::uint16_t kSipPort = 5060;
constexpr std::size_t kReceiveBufferSize = 6000;

// Set once before capture starts; each is called with 0.
struct SipHooks {
    std::function<void(int)> invite;
    std::function<void(int)> cancel;
    std::function<void(int)> accept;
};

using Ipv4Address = std::array<std::uint8_t, 4>;

class HostAddresses {
public:
    virtual ~HostAddresses() = default;
    // The addresses the host's name resolves to, first address first, looked
    // up anew; nothing when the name or its addresses cannot be obtained.
    virtual std::optional<std::vector<Ipv4Address>> lookup() = 0;
};

std::string dottedDecimal(const Ipv4Address& address);

// True when the text equals, byte for byte, the dotted decimal form of one of
// the host's addresses.
bool IsLocalAddress(std::string_view dotted, HostAddresses& host);

enum class SipAction { None, Invite, Cancel, Accept };

// What the first line of a SIP message asks for. The payload ends at its
// first NUL, as a C string would.
SipAction classifyFirstLine(std::string_view payload);

// Examines one received IPv4 packet: a UDP datagram from or to port 5060,
// addressed to this host, calls the hook its first line asks for. Reads only
// the first min(received, bufferSize) bytes of the buffer; a packet shorter
// than its IP and UDP headers is ignored.
SipAction ParseSipPacket(const std::uint8_t* buffer, std::size_t bufferSize, std::size_t received,
                         const SipHooks& hooks, HostAddresses& host);

} // namespace sipwatch
