#include <sipwatch/win/capture.h>

#include <sipwatch/core/link_layer.h>

#include <platform/win/handles.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace sipwatch::win {

namespace {

// The packet-capture library's C interface, as far as the watcher uses it.
struct PcapAddress {
    PcapAddress* next;
    sockaddr* addr;
    sockaddr* netmask;
    sockaddr* broadaddr;
    sockaddr* dstaddr;
};
struct PcapInterface {
    PcapInterface* next;
    char* name;
    char* description;
    PcapAddress* addresses;
    std::uint32_t flags;
};
struct PcapPacketHeader {
    long seconds;
    long microseconds;
    std::uint32_t caplen;
    std::uint32_t len;
};
struct Pcap;

constexpr std::uint32_t kLoopbackFlag = 0x00000001; // PCAP_IF_LOOPBACK
constexpr int kErrorBufferSize = 256;
constexpr int kSnapLength = 65535;
// How long the library may hold captured packets before handing them over,
// and with no traffic how often a receive returns empty (Wine's never does):
// a bound on the ring delay against wake-ups while idle.
constexpr int kReadTimeoutMs = 100;
constexpr ULONGLONG kQuickReturnMs = kReadTimeoutMs / 2;

using FindAllDevs = int(__cdecl*)(PcapInterface**, char*);
using FreeAllDevs = void(__cdecl*)(PcapInterface*);
using OpenLive = Pcap*(__cdecl*)(const char*, int, int, int, char*);
using Datalink = int(__cdecl*)(Pcap*);
using NextEx = int(__cdecl*)(Pcap*, PcapPacketHeader**, const std::uint8_t**);

struct Library {
    platform::win::UniqueModule module;
    FindAllDevs findAllDevs = nullptr;
    FreeAllDevs freeAllDevs = nullptr;
    OpenLive openLive = nullptr;
    Datalink datalink = nullptr;
    NextEx nextEx = nullptr;

    template <typename F>
    bool resolve(F& f, const char* name)
    {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module.get(), name)));
        return f != nullptr;
    }

    bool load()
    {
        module.reset(::LoadLibraryA("wpcap.dll"));
        if (!module) {
            // A capture driver installed in its own folder, not in the system's.
            char system[MAX_PATH] = {};
            const UINT n = ::GetSystemDirectoryA(system, MAX_PATH);
            if (n == 0 || n >= MAX_PATH)
                return false;
            const std::string path = std::string(system) + "\\Npcap\\wpcap.dll";
            module.reset(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        }
        return module && resolve(findAllDevs, "pcap_findalldevs") && resolve(freeAllDevs, "pcap_freealldevs") &&
               resolve(openLive, "pcap_open_live") && resolve(datalink, "pcap_datalink") &&
               resolve(nextEx, "pcap_next_ex");
    }
};

bool carries(const PcapInterface& device, const Ipv4Address& address)
{
    for (const PcapAddress* a = device.addresses; a; a = a->next) {
        if (!a->addr || a->addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->addr);
        if (std::memcmp(&in->sin_addr, address.data(), address.size()) == 0)
            return true;
    }
    return false;
}

// The name of the device that carries the address; the loopback device for a
// loopback address that no device lists.
std::string deviceFor(const Library& lib, const Ipv4Address& address)
{
    PcapInterface* all = nullptr;
    char error[kErrorBufferSize] = {};
    if (lib.findAllDevs(&all, error) != 0 || !all)
        return {};
    std::string found, loopback;
    for (const PcapInterface* d = all; d; d = d->next) {
        if (!d->name)
            continue;
        if (found.empty() && carries(*d, address))
            found = d->name;
        if (loopback.empty() && (d->flags & kLoopbackFlag))
            loopback = d->name;
    }
    lib.freeAllDevs(all);
    if (found.empty() && address[0] == 127)
        return loopback;
    return found;
}

} // namespace

bool captureWithPacketLibrary(const Ipv4Address& first, PacketExaminer& examiner)
{
    Library lib;
    if (!lib.load())
        return false;
    const std::string device = deviceFor(lib, first);
    if (device.empty())
        return false;
    char error[kErrorBufferSize] = {};
    Pcap* capture = lib.openLive(device.c_str(), kSnapLength, 0, kReadTimeoutMs, error);
    if (!capture)
        return false;
    // Open for the life of the process, like the loop below.
    const int linkType = lib.datalink(capture);

    ReceiveBackoff backoff;
    for (;;) {
        PcapPacketHeader* header = nullptr;
        const std::uint8_t* frame = nullptr;
        const ULONGLONG asked = ::GetTickCount64();
        const int got = lib.nextEx(capture, &header, &frame);
        // An empty return after the read timeout has waited already; one that
        // comes back at once, again and again, must not spin.
        if (got == 0 && ::GetTickCount64() - asked >= kQuickReturnMs)
            continue;
        if (got != 1 || !header || !frame) {
            ::Sleep(backoff.failed());
            continue;
        }
        backoff.succeeded();
        const auto packet = ipv4Packet(linkType, frame, header->caplen);
        if (!packet)
            continue;
        const std::size_t size = std::min(packet->size, examiner.capacity());
        std::memcpy(examiner.buffer(), packet->data, size);
        examiner.examine(size);
    }
}

} // namespace sipwatch::win
