#include <sipwatch/win/capture.h>

#include <cstring>

namespace sipwatch::win {

namespace {

constexpr DWORD kReceiveAll = 0x98000001; // SIO_RCVALL
constexpr u_short kBindPort = 6000;
constexpr int kLookupNameSize = 80;

} // namespace

PacketExaminer::PacketExaminer(SipHooks hooks)
    : buffer_(kReceiveBufferSize), hooks_(std::move(hooks)), host_(kLookupNameSize)
{
}

void PacketExaminer::examine(std::size_t received) noexcept
{
    try {
        ParseSipPacket(buffer_.data(), buffer_.size(), received, hooks_, host_);
    } catch (...) {
        // This packet only.
    }
}

bool captureWithRawSocket(const Ipv4Address& first, PacketExaminer& examiner)
{
    UniqueSocket s(::socket(AF_INET, SOCK_RAW, 0));
    if (!s)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = ::htons(kBindPort);
    std::memcpy(&local.sin_addr, first.data(), first.size());
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return false;
    DWORD on = 1, returned = 0;
    if (::WSAIoctl(s.get(), kReceiveAll, &on, sizeof on, nullptr, 0, &returned, nullptr, nullptr) != 0)
        return false;

    ReceiveBackoff backoff;
    for (;;) {
        const int n = ::recv(s.get(), reinterpret_cast<char*>(examiner.buffer()), static_cast<int>(examiner.capacity()), 0);
        std::size_t received = 0;
        if (n > 0)
            received = static_cast<std::size_t>(n);
        else if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEMSGSIZE)
            received = examiner.capacity(); // a larger packet, cut to the buffer
        if (received == 0) {
            ::Sleep(backoff.failed());
            continue;
        }
        backoff.succeeded();
        examiner.examine(received);
    }
}

} // namespace sipwatch::win
