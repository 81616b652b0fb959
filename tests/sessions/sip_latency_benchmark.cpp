// Benchmark: how long an INVITE takes from leaving SIPp (in a network
// namespace beside telvane's) to the ringer command at the simulated handset,
// through Wine's packet capture, the watcher, the main window and
// Quorvex.dll. Beside it, the platform's own part: the same INVITE reaching a
// plain capture loop of ours in this process under the same Wine. SIPp's
// trace gives the send times (wall clock); the handset's records and our
// capture give performance-counter times, mapped onto the wall clock. Each
// ring is paired with its call by time, so a lost one is counted, not smeared.
// Prints percentiles; asserts nothing.

#include <winsock2.h>

#include <cmhid/sim/channel/driver.h>
#include <sipwatch/core/link_layer.h>
#include <sipwatch/core/sip_packet.h>
#include <sip_peer.h>
#include <telvane_process.h>

#include <app_window.h>
#include <platform/win/handles.h>
#include <platform/win/precise_clock.h>
#include <platform/win/thread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 10000;
using simhandset::Record;
using simhandset::RecordKind;
using wine_tests::nowMs;

bool taken(const Record& r, std::uint32_t value)
{
    return r.kind == static_cast<std::uint32_t>(RecordKind::CommandTaken) && r.a == value;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[at];
}

double utcNowMs()
{
    FILETIME ft{};
    ::GetSystemTimePreciseAsFileTime(&ft);
    const auto t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<double>(t - 116444736000000000ULL) / 10000.0;
}

// Performance-counter milliseconds onto the wall clock, from two samples.
struct ClockMap {
    double qpc0 = 0, utc0 = 0, qpc1 = 0, utc1 = 0;
    static void sample(double& qpc, double& utc)
    {
        const double before = nowMs();
        utc = utcNowMs();
        qpc = (before + nowMs()) / 2;
    }
    double utc(double qpcMs) const
    {
        const double slope = qpc1 > qpc0 ? (utc1 - utc0) / (qpc1 - qpc0) : 1.0;
        return utc0 + (qpcMs - qpc0) * slope;
    }
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The wall-clock times of the INVITEs in SIPp's message trace (TZ=UTC).
std::vector<double> inviteTimes(const std::string& windowsPath)
{
    std::ifstream in(windowsPath);
    std::vector<double> times;
    std::string line;
    double stamp = -1;
    while (std::getline(in, line)) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        double s = 0;
        if (line.rfind("-----", 0) == 0) {
            const auto at = line.find_first_not_of("- ");
            stamp = -1;
            if (at != std::string::npos && std::sscanf(line.c_str() + at, "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s) == 6)
                stamp = (static_cast<double>(daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d))) * 86400.0 +
                         h * 3600.0 + mi * 60.0 + s) * 1000.0;
        } else if (stamp >= 0 && line.rfind("INVITE ", 0) == 0) {
            times.push_back(stamp);
            stamp = -1;
        }
    }
    return times;
}

// The platform's own part: Wine's packet capture delivering the INVITE to a
// plain loop of ours, on the device that carries telvane's address.
class PlainCapture {
public:
    bool start(const std::string& address)
    {
        module_.reset(::LoadLibraryA("wpcap.dll"));
        if (!module_)
            return false;
        auto sym = [&](const char* name) { return reinterpret_cast<void*>(::GetProcAddress(module_.get(), name)); };
        findAll_ = reinterpret_cast<FindAll>(sym("pcap_findalldevs"));
        openLive_ = reinterpret_cast<OpenLive>(sym("pcap_open_live"));
        datalink_ = reinterpret_cast<Datalink>(sym("pcap_datalink"));
        nextEx_ = reinterpret_cast<NextEx>(sym("pcap_next_ex"));
        if (!findAll_ || !openLive_ || !datalink_ || !nextEx_)
            return false;
        const unsigned long wanted = ::inet_addr(address.c_str());
        std::memcpy(host_.address.data(), &wanted, 4);
        Interface* all = nullptr;
        char error[256] = {};
        if (findAll_(&all, error) != 0)
            return false;
        std::string device;
        for (Interface* i = all; i && device.empty(); i = i->next)
            for (Address* a = i->addresses; a; a = a->next)
                if (a->addr && a->addr->sa_family == AF_INET &&
                    reinterpret_cast<sockaddr_in*>(a->addr)->sin_addr.s_addr == wanted)
                    device = i->name;
        if (device.empty())
            return false;
        capture_ = openLive_(device.c_str(), 65535, 0, 100, error); // as the watcher opens it
        if (!capture_)
            return false;
        linkType_ = datalink_(capture_);
        // Blocks in the capture until the process ends.
        platform::win::startThread([this] { loop(); });
        return true;
    }

    std::vector<double> invitesSeen()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return seen_;
    }

private:
    struct Address {
        Address* next;
        sockaddr* addr;
        sockaddr* netmask;
        sockaddr* broadaddr;
        sockaddr* dstaddr;
    };
    struct Interface {
        Interface* next;
        char* name;
        char* description;
        Address* addresses;
        std::uint32_t flags;
    };
    struct Header {
        long sec, usec;
        std::uint32_t caplen, len;
    };
    using FindAll = int(__cdecl*)(Interface**, char*);
    using OpenLive = void*(__cdecl*)(const char*, int, int, int, char*);
    using Datalink = int(__cdecl*)(void*);
    using NextEx = int(__cdecl*)(void*, Header**, const std::uint8_t**);

    struct FixedHost final : sipwatch::HostAddresses {
        sipwatch::Ipv4Address address{};
        std::optional<std::vector<sipwatch::Ipv4Address>> lookup() override
        {
            return std::vector<sipwatch::Ipv4Address>{address};
        }
    };

    void loop()
    {
        const sipwatch::SipHooks hooks{[this](int) {
                                           std::lock_guard<std::mutex> lock(lock_);
                                           seen_.push_back(at_);
                                       },
                                       nullptr, nullptr};
        for (;;) {
            Header* h = nullptr;
            const std::uint8_t* frame = nullptr;
            const int got = nextEx_(capture_, &h, &frame);
            if (got == 0)
                continue;
            if (got != 1) {
                ::Sleep(100);
                continue;
            }
            at_ = nowMs();
            if (const auto p = sipwatch::ipv4Packet(linkType_, frame, h->caplen))
                sipwatch::ParseSipPacket(p->data, p->size, p->size, hooks, host_);
        }
    }

    platform::win::UniqueModule module_;
    FindAll findAll_ = nullptr;
    OpenLive openLive_ = nullptr;
    Datalink datalink_ = nullptr;
    NextEx nextEx_ = nullptr;
    void* capture_ = nullptr;
    int linkType_ = 0;
    FixedHost host_;
    double at_ = 0;
    std::mutex lock_;
    std::vector<double> seen_;
};

// Latencies paired by call: an event belongs to the call whose INVITE left
// last before it, and only the first event of a call counts. A call without
// one is missed and an event without a call is stray, so one lost ring is
// counted as such instead of shifting every later pair. The calls are 600 ms
// apart; an event later than that would be taken for the next call's.
struct Paired {
    std::vector<double> latencies;
    std::size_t missed = 0;
    std::size_t stray = 0;
};

Paired pairByCall(const std::vector<double>& sent, const std::vector<double>& events)
{
    // The two clocks are mapped onto each other from two samples: allow for
    // that mapping's error when an event looks a hair earlier than its INVITE.
    constexpr double kMappingSlackMs = 5;
    Paired p;
    std::vector<bool> answered(sent.size(), false);
    for (const double at : events) {
        const auto next = std::upper_bound(sent.begin(), sent.end(), at + kMappingSlackMs);
        if (next == sent.begin()) {
            ++p.stray;
            continue;
        }
        const auto call = static_cast<std::size_t>(next - sent.begin()) - 1;
        if (answered[call]) {
            ++p.stray;
            continue;
        }
        answered[call] = true;
        p.latencies.push_back(at - sent[call]);
    }
    p.missed = static_cast<std::size_t>(std::count(answered.begin(), answered.end(), false));
    return p;
}

void printRow(const char* what, const std::vector<double>& v)
{
    std::printf("  %-58s %8.2f %8.2f %8.2f   (%zu)\n", what, percentile(v, 0.5), percentile(v, 0.99),
                *std::max_element(v.begin(), v.end()), v.size());
}

int run(int calls)
{
    std::string reason;
    auto sip = wine_tests::SipPeer::fromEnvironment(&reason);
    if (!sip) {
        std::fprintf(stderr, "SIP latency benchmark left out: %s\n", reason.c_str());
        return 2;
    }
    auto handset = simhandset::HandsetDriver::connect();
    if (!handset)
        throw std::runtime_error("no simulated handset channel");
    wine_tests::storeSelection(4); // X-Lite
    const std::uint64_t start = handset->recordCount();
    auto telvane = wine_tests::TelvaneProcess::launch();
    handset->waitExecuted(handset->plug(), kWaitMs);
    if (!handset->waitRecord(start, [](const Record& r) { return taken(r, 0x30); }, kWaitMs))
        throw std::runtime_error("no arrival command");
    platform::win::sleepPreciseMs(2000);

    PlainCapture plain;
    const bool withPlatform = plain.start(sip->target());

    // Until the watcher's capture is open: an INVITE that rings, a CANCEL.
    bool ready = false;
    for (int attempt = 0; attempt < 10 && !ready; ++attempt) {
        const std::uint64_t from = handset->recordCount();
        sip->scenario("invite_cancel.xml", 100);
        ready = handset->waitRecord(from, [](const Record& r) { return taken(r, 0x10); }, 3000).has_value() &&
                handset->records(from).size() > 0;
    }
    if (!ready)
        throw std::runtime_error("the watcher never rang");
    platform::win::sleepPreciseMs(1000);

    ClockMap clock;
    ClockMap::sample(clock.qpc0, clock.utc0);
    const std::size_t plainFrom = withPlatform ? plain.invitesSeen().size() : 0;
    const std::uint64_t from = handset->recordCount();
    const std::string trace = "/tmp/telvane-sip-bench-" + std::to_string(::GetCurrentProcessId()) + ".log";
    // One call every 600 ms: INVITE, 200 ms, CANCEL; each ringer request
    // takes about 150 ms, so the calls do not queue behind each other.
    std::printf("%d calls from SIPp, one every 600 ms...\n", calls);
    std::fflush(stdout);
    if (!sip->scenario("invite_cancel.xml", 200, calls, "-r 5 -rp 3000 -trace_msg -message_file " + trace,
                       static_cast<unsigned>(calls) * 700 + 30000))
        throw std::runtime_error("SIPp failed");
    handset->waitRecord(from, [&](const Record&) { return false; }, 1500); // the last ones settle
    ClockMap::sample(clock.qpc1, clock.utc1);

    std::string windowsTrace = "Z:" + trace;
    std::replace(windowsTrace.begin(), windowsTrace.end(), '/', '\\');
    std::vector<double> sent = inviteTimes(windowsTrace);
    ::DeleteFileA(windowsTrace.c_str());
    std::vector<double> rung;
    for (const auto& r : handset->records(from))
        if (taken(r.record, 0x0011))
            rung.push_back(clock.utc(handset->ticksToMs(r.record.ticks)));
    std::vector<double> seen;
    if (withPlatform) {
        const auto all = plain.invitesSeen();
        for (std::size_t i = plainFrom; i < all.size(); ++i)
            seen.push_back(clock.utc(all[i]));
    }

    std::sort(sent.begin(), sent.end());
    const Paired ringPairs = pairByCall(sent, rung);
    const Paired capturePairs = pairByCall(sent, seen);
    const std::vector<double>& ring = ringPairs.latencies;
    const std::vector<double>& capture = capturePairs.latencies;
    if (ring.empty())
        throw std::runtime_error("nothing measured");
    std::printf("%zu INVITEs in SIPp's trace (%d calls asked for); paired by call:\n", sent.size(), calls);
    std::printf("  ringer commands: %zu paired, %zu calls without one, %zu outside any call\n", ring.size(),
                ringPairs.missed, ringPairs.stray);
    if (withPlatform)
        std::printf("  plain capture:   %zu paired, %zu calls without one, %zu outside any call\n", capture.size(),
                    capturePairs.missed, capturePairs.stray);

    std::printf("\nINVITE leaving SIPp to ...                                      p50 ms   p99 ms   max ms   (n)\n");
    printRow("the ringer command at the handset (telvane)", ring);
    if (!capture.empty()) {
        printRow("a plain capture loop of ours under the same Wine (platform)", capture);
        std::printf("  ratio telvane / platform at p50: %.1f\n", percentile(ring, 0.5) / percentile(capture, 0.5));
    } else {
        std::printf("  (the platform's figure is missing: no capture device for %s)\n", sip->target().c_str());
    }
    std::printf("  telvane's part beyond the capture: the watcher, the main window and the handset library's\n"
                "  command transaction up to the controller taking the command.\n");
    telvane->kill();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string channel = "telvane-sip-bench-" + std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableA("TELVANE_SIMHANDSET", channel.c_str());
    const int calls = argc > 1 ? std::max(200, std::atoi(argv[1])) : 200;
    try {
        return run(calls);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
