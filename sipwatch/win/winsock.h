#pragma once
// Windows Sockets for the watcher: the socket handle, the library's lifetime
// and the host's addresses by its name.

#include <platform/unique_resource.h>
#include <sipwatch/core/sip_packet.h>

#include <winsock2.h>

#include <optional>

namespace sipwatch::win {

struct SocketTraits {
    using pointer = SOCKET;
    static pointer invalid() noexcept { return INVALID_SOCKET; }
    static void close(pointer s) noexcept { ::closesocket(s); }
};
using UniqueSocket = platform::UniqueResource<SocketTraits>;

// WSAStartup for the life of the object; ok() tells whether it succeeded.
class WinsockSession {
public:
    explicit WinsockSession(WORD version);
    ~WinsockSession();
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// gethostname into a buffer of nameBufferSize bytes, then gethostbyname.
class WinsockHostAddresses final : public HostAddresses {
public:
    explicit WinsockHostAddresses(int nameBufferSize) : nameBufferSize_(nameBufferSize) {}
    std::optional<std::vector<Ipv4Address>> lookup() override;

private:
    int nameBufferSize_;
};

} // namespace sipwatch::win
