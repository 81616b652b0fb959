#include <sipwatch/win/winsock.h>

#include <cstring>
#include <string>

namespace sipwatch::win {

WinsockSession::WinsockSession(WORD version)
{
    WSADATA data{};
    ok_ = ::WSAStartup(version, &data) == 0;
}

WinsockSession::~WinsockSession()
{
    if (ok_)
        ::WSACleanup();
}

std::optional<std::vector<Ipv4Address>> WinsockHostAddresses::lookup()
{
    std::string name(static_cast<std::size_t>(nameBufferSize_), '\0');
    if (::gethostname(name.data(), nameBufferSize_) != 0)
        return std::nullopt;
    name.back() = '\0';
    // gethostbyname's answer is per thread and lives until this thread's next call.
    const hostent* entry = ::gethostbyname(name.c_str());
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list)
        return std::nullopt;
    std::vector<Ipv4Address> addresses;
    for (char** a = entry->h_addr_list; *a; ++a) {
        Ipv4Address address{};
        std::memcpy(address.data(), *a, address.size());
        addresses.push_back(address);
    }
    return addresses;
}

} // namespace sipwatch::win
