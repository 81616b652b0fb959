// Benchmark: how long a digit pressed during a Skype call takes from the
// handset's key report (the simulated chip raising its GPIO notification) to
// the tone command arriving at Skype (the stand-in), through the real
// Quorvex.dll and telvane.exe, beside the platform's floor for the same hops
// (a plain Win32 program of ours). Prints percentiles; asserts nothing.

#include <cmhid/sim/channel/driver.h>
#include <standin_driver.h>
#include <telvane_process.h>

#include <platform/win/precise_clock.h>

#include <platform/win/handles.h>
#include <platform/win/thread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 10000;
using simhandset::Record;
using simhandset::RecordKind;

// Digits as the handset scans them, with the tone each one sends.
struct Digit {
    std::uint16_t scan;
    char tone;
};
constexpr Digit kDigits[] = {{0x00, '1'}, {0x10, '2'}, {0x20, '3'}, {0x01, '4'}, {0x11, '5'},
                             {0x21, '6'}, {0x02, '7'}, {0x12, '8'}, {0x22, '9'}, {0x13, '0'}};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[at];
}

// The platform's floor for the same hops, in a plain Win32 program of ours:
// a notifying thread posts to a second thread's window (the library's control
// thread), which sends to a third thread's window (the program's main window),
// which sends WM_COPYDATA to a window of another process (Skype). The
// notifier stamps just before its post; the receiver answers with the
// performance counter at arrival. Its messages are interleaved with the
// handset's presses, so that both see the same load on the machine.
//
// A second kind of message takes the same hops with a named mutex taken and
// let go on the second thread before its send, as the library takes the bus
// lock around its read: the platform's price of that lock. A third sends its
// WM_COPYDATA to the Skype stand-in instead (which records it, unattached, and
// ignores it), so that its arrival is stamped by the same program, in the same
// way, as the product's tone command.
constexpr UINT kFloorReport = WM_APP + 1;
constexpr UINT kFloorKey = WM_APP + 2;
constexpr WPARAM kPlain = 0;
constexpr WPARAM kLocked = 1;
constexpr WPARAM kToStandin = 2;
constexpr char kFloorPrefix[] = "FLOOR ";
constexpr char kFloorClass[] = "telvane key path floor";

HWND floorReceiverWindow()
{
    return ::FindWindowA(kFloorClass, "receiver");
}

LRESULT CALLBACK floorReceiverProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COPYDATA)
        return static_cast<LRESULT>(platform::win::qpcTicks());
    if (m == WM_CLOSE) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(h, m, w, l);
}

int floorReceiver()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = floorReceiverProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kFloorClass;
    ::RegisterClassA(&wc);
    if (!::CreateWindowA(kFloorClass, "receiver", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                         nullptr))
        return 1;
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageA(&msg);
    return 0;
}

struct FloorState {
    std::atomic<HWND> main{nullptr};
    std::atomic<HWND> second{nullptr};
    HWND receiver = nullptr;
    HWND standin = nullptr;
    platform::win::UniqueHandle busLock{::CreateMutexA(nullptr, FALSE, nullptr)};
    std::vector<double> latencies[2]; // plain and locked, written on the main thread only
    std::vector<double> toSecond;     // plain: the post's time to the second thread, written there
    std::int64_t frequency = platform::win::qpcFrequency();
};
FloorState* g_floor = nullptr; // the window procedures' shared state, while a floor runs

LRESULT CALLBACK floorWindowProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == kFloorReport) { // the second thread: a send to the main thread
        if (w == kPlain)
            g_floor->toSecond.push_back(static_cast<double>(platform::win::qpcTicks() - l) * 1000.0 /
                                        static_cast<double>(g_floor->frequency));
        if (w == kLocked) {
            ::WaitForSingleObject(g_floor->busLock.get(), INFINITE);
            ::ReleaseMutex(g_floor->busLock.get());
        }
        return ::SendMessageA(g_floor->main, kFloorKey, w, l);
    }
    if (m == kFloorKey && w == kToStandin) {
        // The stamp goes with the text; the arrival is read from the stand-in's record.
        std::string text = kFloorPrefix + std::to_string(l);
        COPYDATASTRUCT data{0, static_cast<DWORD>(text.size() + 1), text.data()};
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutA(g_floor->standin, WM_COPYDATA, reinterpret_cast<WPARAM>(h),
                              reinterpret_cast<LPARAM>(&data), SMTO_NORMAL | SMTO_ABORTIFHUNG, 5000, &answer);
        return 0;
    }
    if (m == kFloorKey) {
        char text[] = "SET CALL 7 DTMF 1";
        COPYDATASTRUCT data{1, sizeof text, text};
        DWORD_PTR arrival = 0;
        if (::SendMessageTimeoutA(g_floor->receiver, WM_COPYDATA, reinterpret_cast<WPARAM>(h),
                                  reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &arrival))
            g_floor->latencies[w == kLocked].push_back(static_cast<double>(static_cast<std::int64_t>(arrival) - l) *
                                                       1000.0 / static_cast<double>(g_floor->frequency));
        return 0;
    }
    return ::DefWindowProcA(h, m, w, l);
}

class Floor {
public:
    Floor(const char* self, HWND standin)
    {
        state_.standin = standin;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::string command = std::string("\"") + self + "\" --floor-receiver";
        if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            throw std::runtime_error("the floor's receiver did not start");
        process_.reset(pi.hProcess);
        platform::win::UniqueHandle thread(pi.hThread);
        g_floor = &state_;
        for (int i = 0; i < 500 && !(state_.receiver = floorReceiverWindow()); ++i)
            ::Sleep(20);
        if (!state_.receiver)
            throw std::runtime_error("the floor's receiver has no window");

        WNDCLASSA wc{};
        wc.lpfnWndProc = floorWindowProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "telvane key path floor hop";
        ::RegisterClassA(&wc);
        auto pump = [](std::atomic<HWND>& window, const char* name) {
            window = ::CreateWindowA("telvane key path floor hop", name, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     ::GetModuleHandleA(nullptr), nullptr);
            MSG msg;
            while (::GetMessageA(&msg, nullptr, 0, 0) > 0)
                ::DispatchMessageA(&msg);
            ::DestroyWindow(window);
        };
        mainThread_ = platform::win::startThread([&, pump] { pump(state_.main, "main"); });
        secondThread_ = platform::win::startThread([&, pump] { pump(state_.second, "control"); });
        while (!state_.main.load() || !state_.second.load())
            ::Sleep(1);
    }

    ~Floor() { stop(); }

    // Ends its threads and its receiver; the latencies may be read after.
    void stop()
    {
        if (!process_)
            return;
        ::PostMessageA(state_.second.load(), WM_QUIT, 0, 0);
        ::PostMessageA(state_.main.load(), WM_QUIT, 0, 0);
        ::WaitForSingleObject(secondThread_.get(), 10000);
        ::WaitForSingleObject(mainThread_.get(), 10000);
        ::PostMessageA(state_.receiver, WM_CLOSE, 0, 0);
        ::WaitForSingleObject(process_.get(), 10000);
        process_.reset();
        g_floor = nullptr;
    }

    void post(WPARAM kind)
    {
        ::PostMessageA(state_.second.load(), kFloorReport, kind, static_cast<LPARAM>(platform::win::qpcTicks()));
    }

    const std::vector<double>& latencies(WPARAM kind) const { return state_.latencies[kind == kLocked]; }
    const std::vector<double>& toSecond() const { return state_.toSecond; }

private:
    FloorState state_;
    platform::win::UniqueHandle process_;
    platform::win::UniqueHandle mainThread_;
    platform::win::UniqueHandle secondThread_;
};

int run(int presses, const char* self)
{
    auto handset = simhandset::HandsetDriver::connect();
    if (!handset)
        throw std::runtime_error("no simulated handset channel");
    wine_tests::deleteStoredSelection(); // Skype
    auto skype = skype_standin::StandinDriver::launch();
    if (!skype)
        throw std::runtime_error("the Skype stand-in did not start");
    const std::uint64_t start = handset->recordCount();
    auto telvane = wine_tests::TelvaneProcess::launch();
    if (!skype->waitCommand("PROTOCOL 5", 0, kWaitMs))
        throw std::runtime_error("Skype did not attach");
    handset->waitExecuted(handset->plug(), kWaitMs);
    auto arrival = handset->waitRecord(
        start,
        [](const Record& r) { return r.kind == static_cast<std::uint32_t>(RecordKind::CommandTaken) && r.a == 0x30; },
        kWaitMs);
    if (!arrival)
        throw std::runtime_error("no arrival command");
    platform::win::sleepPreciseMs(2000);

    // A call in progress: ringing, answered with YES.
    skype->incomingCall("7", "INCOMING_P2P");
    if (!skype->waitCommand("GET CALL 7 TYPE", 0, kWaitMs))
        throw std::runtime_error("the call was not seen");
    handset->waitExecuted(handset->key(0x30), kWaitMs);
    handset->waitExecuted(handset->key(0xB0), kWaitMs);
    const auto answered = skype->waitRecord(0, [](const skype_standin::Entry& e) {
        return e.is(skype_standin::RecordKind::Notification) && e.text() == "CALL 7 STATUS INPROGRESS";
    }, kWaitMs);
    if (!answered)
        throw std::runtime_error("the call was not answered");
    platform::win::sleepPreciseMs(1000); // the call's LED and ringer requests are over

    // Paced presses, and no polling while they run: the measurement reads the
    // timestamps afterwards, so the driver puts no load on the wineserver
    // that the path under test also goes through.
    // Both record rings are read every few dozen presses, before they wrap.
    std::uint64_t handsetFrom = handset->recordCount();
    std::uint64_t skypeFrom = skype->recordCount();
    std::vector<simhandset::IndexedRecord> handsetRecords;
    std::vector<skype_standin::Entry> skypeRecords;
    auto collect = [&] {
        for (auto& r : handset->records(handsetFrom)) {
            handsetFrom = r.index + 1;
            handsetRecords.push_back(r);
        }
        for (auto& e : skype->records(skypeFrom)) {
            skypeFrom = e.index + 1;
            skypeRecords.push_back(std::move(e));
        }
    };
    // Every 40 ms: a press, the floor's message, the floor's message to the
    // stand-in, the release, the floor's message with the lock; each 8 ms
    // after the one before, so that no path is still running when the next
    // starts.
    Floor floor(self, skype->apiWindow());
    platform::win::sleepPreciseMs(500);
    for (int i = 0; i < presses; ++i) {
        const Digit& d = kDigits[i % std::size(kDigits)];
        handset->key(d.scan);
        platform::win::sleepPreciseMs(8);
        floor.post(kPlain);
        platform::win::sleepPreciseMs(8);
        floor.post(kToStandin);
        platform::win::sleepPreciseMs(8);
        handset->key(static_cast<std::uint16_t>(d.scan | 0x80));
        platform::win::sleepPreciseMs(8);
        floor.post(kLocked);
        platform::win::sleepPreciseMs(8);
        if (i % 50 == 49)
            collect();
    }
    platform::win::sleepPreciseMs(500);
    collect();
    floor.stop();

    // Each press's key report: the key notification that the library's read of
    // the press's scan word follows (the simulator stamps a notification before
    // raising it, so the read comes after it in the record).
    // The library's raising of the pins and its read are kept too, for where
    // the time goes.
    struct Press {
        std::uint16_t scan;
        double reportMs;
        double pinsMs;
        double readMs;
        bool metAck;
    };
    std::vector<Press> reports;
    DWORD ackThread = 0;
    double pending = -1, pins = -1;
    for (const auto& r : handsetRecords) {
        const auto kind = static_cast<RecordKind>(r.record.kind);
        if (kind == RecordKind::ReadEeprom && r.record.a == 32)
            ackThread = r.record.thread; // only the ACK worker reads the command word
        if (kind == RecordKind::Notify && r.record.a == static_cast<std::uint32_t>(simhandset::Notice::Gpio) &&
            r.record.b == 2)
            pending = handset->ticksToMs(r.record.ticks);
        if (kind == RecordKind::SetGpio && r.record.a == 0x0C && pending >= 0)
            pins = handset->ticksToMs(r.record.ticks);
        if (kind == RecordKind::ReadEeprom && r.record.a == 48 && r.record.c && pending >= 0) {
            if ((r.record.b & 0x80) == 0)
                reports.push_back({static_cast<std::uint16_t>(r.record.b), pending, pins,
                                   handset->ticksToMs(r.record.ticks), false});
            pending = pins = -1;
        }
    }
    // ACK cycles: from the worker's pins 08 to its pins 00.
    std::vector<std::pair<double, double>> acks;
    for (const auto& r : handsetRecords) {
        if (r.record.thread != ackThread || r.record.kind != static_cast<std::uint32_t>(RecordKind::SetGpio))
            continue;
        const double at = handset->ticksToMs(r.record.ticks);
        if (r.record.a == 0x08)
            acks.push_back({at, at + 1e9});
        else if (r.record.a == 0x00 && !acks.empty())
            acks.back().second = at;
    }
    auto toneOf = [](std::uint16_t scan) {
        for (const auto& d : kDigits)
            if (d.scan == scan)
                return d.tone;
        return '?';
    };
    // The tone commands in order, each paired with the next press of its digit.
    std::vector<double> all, clear, toPins, toRead, toSkype;
    size_t next = 0, mismatched = 0;
    for (const auto& e : skypeRecords) {
        const std::string prefix = "SET CALL 7 DTMF ";
        if (!e.is(skype_standin::RecordKind::Command) || e.text().rfind(prefix, 0) != 0 ||
            e.text().size() != prefix.size() + 1)
            continue;
        const char tone = e.text().back();
        size_t at = next;
        while (at < reports.size() && toneOf(reports[at].scan) != tone)
            ++at;
        if (at >= reports.size()) {
            ++mismatched;
            continue;
        }
        mismatched += at - next;
        next = at + 1;
        Press& p = reports[at];
        for (const auto& a : acks)
            p.metAck |= p.reportMs < a.second && e.ms > a.first;
        const double latency = e.ms - p.reportMs;
        all.push_back(latency);
        if (!p.metAck) {
            clear.push_back(latency);
            if (p.pinsMs >= 0) {
                toPins.push_back(p.pinsMs - p.reportMs);
                toRead.push_back(p.readMs - p.pinsMs);
                toSkype.push_back(e.ms - p.readMs);
            }
        }
    }
    if (all.size() != static_cast<size_t>(presses) || handset->state().keysDropped || mismatched)
        std::printf("warning: %zu tone commands for %d presses (%zu key reports), %zu unpaired, %u keys dropped\n",
                    all.size(), presses, reports.size(), mismatched, handset->state().keysDropped);
    if (all.empty())
        throw std::runtime_error("no tone reached Skype");

    std::printf("key report -> tone command at Skype, %zu digits during a call:\n", all.size());
    std::printf("  all presses:          p50 %6.2f ms   p90 %6.2f ms   p99 %6.2f ms   max %6.2f ms\n",
                percentile(all, 0.50), percentile(all, 0.90), percentile(all, 0.99),
                *std::max_element(all.begin(), all.end()));
    if (!clear.empty())
        std::printf("  not meeting an ACK:   p50 %6.2f ms   p90 %6.2f ms   p99 %6.2f ms   max %6.2f ms\n",
                    percentile(clear, 0.50), percentile(clear, 0.90), percentile(clear, 0.99),
                    *std::max_element(clear.begin(), clear.end()));
    std::printf("  %zu presses met one of %zu ACK cycles (the worker holds the bus 45 ms every 4 s)\n",
                all.size() - clear.size(), acks.size());
    if (!toPins.empty())
        std::printf("  where it goes (p50, presses not meeting an ACK): to the pins raised %.2f ms (the control\n"
                    "  thread wakes and takes the bus lock), to the word read %.2f ms, to the tone at Skype %.2f ms\n"
                    "  (the bus lock let go, the send to the main window and its WM_COPYDATA to Skype)\n",
                    percentile(toPins, 0.5), percentile(toRead, 0.5), percentile(toSkype, 0.5));

    const auto& plainFloor = floor.latencies(kPlain);
    const auto& lockedFloor = floor.latencies(kLocked);
    std::vector<double> standinFloor;
    const double msPerTick = 1000.0 / static_cast<double>(platform::win::qpcFrequency());
    for (const auto& e : skypeRecords) {
        if (e.is(skype_standin::RecordKind::Command) && e.text().rfind(kFloorPrefix, 0) == 0)
            standinFloor.push_back(e.ms - static_cast<double>(std::stoll(e.text().substr(sizeof kFloorPrefix - 1))) *
                                              msPerTick);
    }
    if (plainFloor.empty() || lockedFloor.empty() || standinFloor.empty())
        throw std::runtime_error("the floor measured nothing");
    std::printf("the platform's floor for the same hops (post to a second thread, send to the main thread,\n"
                "WM_COPYDATA to another process), a plain Win32 program of ours, its messages between the presses:\n");
    std::printf("  floor:                p50 %6.2f ms   p90 %6.2f ms   p99 %6.2f ms   max %6.2f ms   (%zu messages)\n",
                percentile(plainFloor, 0.50), percentile(plainFloor, 0.90), percentile(plainFloor, 0.99),
                *std::max_element(plainFloor.begin(), plainFloor.end()), plainFloor.size());
    std::printf("  where it goes (p50): to the second thread %.2f ms, from there to the receiver %.2f ms\n",
                percentile(floor.toSecond(), 0.5),
                percentile(plainFloor, 0.5) - percentile(floor.toSecond(), 0.5));
    std::printf("  floor to the Skype stand-in (its arrival stamped as the product's tone command is):\n");
    std::printf("                        p50 %6.2f ms   p90 %6.2f ms   p99 %6.2f ms   max %6.2f ms   (%zu messages)\n",
                percentile(standinFloor, 0.50), percentile(standinFloor, 0.90), percentile(standinFloor, 0.99),
                *std::max_element(standinFloor.begin(), standinFloor.end()), standinFloor.size());
    std::printf("  floor + a named mutex taken and let go on the second thread, as the library's bus lock is:\n");
    std::printf("                        p50 %6.2f ms   p90 %6.2f ms   p99 %6.2f ms   max %6.2f ms   (%zu messages)\n",
                percentile(lockedFloor, 0.50), percentile(lockedFloor, 0.90), percentile(lockedFloor, 0.99),
                *std::max_element(lockedFloor.begin(), lockedFloor.end()), lockedFloor.size());
    const auto& key = clear.empty() ? all : clear;
    std::printf("  ratio (presses not meeting an ACK / floor): p50 %.2fx   p90 %.2fx   p99 %.2fx"
                "   (target: p50 within 1.2x)\n",
                percentile(key, 0.50) / percentile(plainFloor, 0.50),
                percentile(key, 0.90) / percentile(plainFloor, 0.90),
                percentile(key, 0.99) / percentile(plainFloor, 0.99));
    std::printf("  ratio to the floor to the stand-in:         p50 %.2fx   p90 %.2fx   p99 %.2fx\n",
                percentile(key, 0.50) / percentile(standinFloor, 0.50),
                percentile(key, 0.90) / percentile(standinFloor, 0.90),
                percentile(key, 0.99) / percentile(standinFloor, 0.99));
    std::printf("  ratio to the floor with the mutex:          p50 %.2fx   p90 %.2fx   p99 %.2fx\n",
                percentile(key, 0.50) / percentile(lockedFloor, 0.50),
                percentile(key, 0.90) / percentile(lockedFloor, 0.90),
                percentile(key, 0.99) / percentile(lockedFloor, 0.99));
    telvane->command(32775);
    telvane->waitExit(kWaitMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string channel = "telvane-bench-" + std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableA("TELVANE_SIMHANDSET", channel.c_str());
    if (argc > 1 && std::string(argv[1]) == "--floor-receiver")
        return floorReceiver();
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    try {
        return run(presses, argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
