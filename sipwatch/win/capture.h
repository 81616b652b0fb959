#pragma once
// The two ways the watcher captures the host's IPv4 traffic. Each hands every
// packet, at most the receive buffer's size of it, to the examiner, and
// returns false when it cannot be set up; once set up it never returns.

#include <sipwatch/win/winsock.h>

#include <sipwatch/core/receive_backoff.h>
#include <sipwatch/core/sip_packet.h>

#include <vector>

namespace sipwatch::win {

class PacketExaminer {
public:
    explicit PacketExaminer(SipHooks hooks);

    std::uint8_t* buffer() { return buffer_.data(); }
    std::size_t capacity() const { return buffer_.size(); }
    // Examines the first `received` bytes of the buffer (never more than it
    // holds). Anything thrown loses this packet only.
    void examine(std::size_t received) noexcept;

private:
    std::vector<std::uint8_t> buffer_;
    SipHooks hooks_;
    WinsockHostAddresses host_;
};

// A raw IPv4 socket bound to the host's first address, port 6000, switched to
// receive every packet.
bool captureWithRawSocket(const Ipv4Address& first, PacketExaminer& examiner);

// wpcap.dll, loaded at run time, on the device that carries the first address.
bool captureWithPacketLibrary(const Ipv4Address& first, PacketExaminer& examiner);

} // namespace sipwatch::win
