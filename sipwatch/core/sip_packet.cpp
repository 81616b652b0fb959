/*
 * Narrows a received IPv4 packet down to a SIP message for this host and classifies it.
 * ParseSipPacket walks the IP and UDP headers with a ByteCursor. It requires UDP with port 5060 at
 * either end and a destination among lookup's answers, then passes the payload to
 * classifyFirstLine and calls the matching hook. Dotted renders each address on the stack, so
 * comparing it with every host address allocates nothing.
 */
#include <sipwatch/core/sip_packet.h>

#include <sipwatch/core/byte_cursor.h>

#include <algorithm>

namespace sipwatch {

namespace {

constexpr std::uint8_t kUdp = 17;
constexpr std::size_t kMinIpHeader = 20;
constexpr std::size_t kUdpHeader = 8;

// ASCII-only folding: bytes outside A to Z, including those above 127, stay unchanged.
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// The order of a case-insensitive C string comparison (letters folded to
// lower case, bytes compared unsigned).
int compareIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = lower(static_cast<unsigned char>(a[i])) - lower(static_cast<unsigned char>(b[i]));
        if (d != 0)
            return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void call(const std::function<void(int)>& hook)
{
    if (hook)
        hook(0);
}

// The dotted decimal form ("%d.%d.%d.%d") without allocating: only SIP
// packets get here, but each compares every host address.
struct Dotted {
    char text[16];
    std::size_t size = 0;

    explicit Dotted(const Ipv4Address& a)
    {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i > 0)
                text[size++] = '.';
            // Leading zeros are dropped: 7 gives 7, 45 gives 45, and 205 gives 2, 0, 5.
            const unsigned v = a[i];
            if (v >= 100)
                text[size++] = static_cast<char>('0' + v / 100);
            if (v >= 10)
                text[size++] = static_cast<char>('0' + v / 10 % 10);
            text[size++] = static_cast<char>('0' + v % 10);
        }
    }
    std::string_view view() const { return {text, size}; }
};

} // namespace

std::string dottedDecimal(const Ipv4Address& address) { return std::string(Dotted(address).view()); }

bool IsLocalAddress(std::string_view dotted, HostAddresses& host)
{
    // The lookup runs on every call, so a failed lookup makes no address local.
    const auto addresses = host.lookup();
    if (!addresses)
        return false;
    return std::any_of(addresses->begin(), addresses->end(),
                       [&](const Ipv4Address& a) { return Dotted(a).view() == dotted; });
}

SipAction classifyFirstLine(std::string_view payload)
{
    payload = payload.substr(0, payload.find('\0'));
    // Skips leading newlines; a payload made only of newlines leaves start at its end and the line
    // empty.
    const std::size_t start = std::min(payload.find_first_not_of('\n'), payload.size());
    std::string_view line = payload.substr(start);
    line = line.substr(0, line.find('\n'));

    const std::size_t invite = line.find("INVITE");
    // INVITE must start the line or follow a single leading byte.
    if (invite == 0 || invite == 1)
        return SipAction::Invite;
    if (compareIgnoringCase(line, "CANCEL") >= 0)
        return SipAction::Cancel;
    if (compareIgnoringCase(line, "ACCEPT") >= 0)
        return SipAction::Accept;
    return SipAction::None;
}

SipAction ParseSipPacket(const std::uint8_t* buffer, std::size_t bufferSize, std::size_t received,
                         const SipHooks& hooks, HostAddresses& host)
{
    ByteCursor ip(buffer, std::min(received, bufferSize));
    const auto versionAndLength = ip.u8();
    if (!versionAndLength)
        return SipAction::None;
    // The UDP header follows the IP options, if any.
    const std::size_t ipHeader = static_cast<std::size_t>(*versionAndLength & 0x0F) * 4;
    // One byte is already read, so remaining() + 1 counts from the packet's start; with both
    // headers present, the skips and reads below cannot fall short.
    if (ipHeader < kMinIpHeader || ip.remaining() + 1 < ipHeader + kUdpHeader)
        return SipAction::None;

    // Moves on to the protocol byte at offset 9.
    ip.skip(8);
    const auto protocol = ip.u8();
    if (!protocol || *protocol != kUdp)
        return SipAction::None;
    // Passes the checksum and the source address, to reach the destination at offset 16.
    ip.skip(2 + 4);
    const auto destinationBytes = ip.bytes(4);
    ip.skip(ipHeader - kMinIpHeader);
    const auto sourcePort = ip.u16be();
    const auto destinationPort = ip.u16be();
    if (!destinationBytes || !sourcePort || !destinationPort)
        return SipAction::None;
    if (*sourcePort != kSipPort && *destinationPort != kSipPort)
        return SipAction::None;
    // Passes the UDP length and checksum, so that rest() is the payload.
    ip.skip(4);

    Ipv4Address destination{};
    std::copy_n(*destinationBytes, destination.size(), destination.begin());
    if (!IsLocalAddress(Dotted(destination).view(), host))
        return SipAction::None;

    const SipAction action = classifyFirstLine(ip.rest());
    switch (action) {
    case SipAction::Invite: call(hooks.invite); break;
    case SipAction::Cancel: call(hooks.cancel); break;
    case SipAction::Accept: call(hooks.accept); break;
    case SipAction::None: break;
    }
    return action;
}

} // namespace sipwatch
