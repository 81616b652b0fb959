// Soak: telvane.exe through the real Quorvex.dll, the simulated handset and
// the Skype stand-in, under sustained use. Three phases, each bounded in time:
// key reports at the handset's fastest rate during a call, plug and unplug
// cycles, and Skype vanishing and returning during calls. Each checks that
// nothing was lost and prints the program's handle, GDI and USER object counts
// before and after (read from outside, as a task manager would).
//
//   telvane_soak.exe            10000 key reports, 1000 plug cycles, 100 vanishings
//   telvane_soak.exe --short    1000, 100 and 5: the test command's form
//   either followed by phase names (keys, plug, skype) runs only those

#include <cmhid/sim/channel/driver.h>
#include <standin_driver.h>
#include <telvane_process.h>

#include <platform/win/handles.h>

#include <windows.h>
#include <winternl.h>
#include <platform/win/precise_clock.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 10000;
// A new Skype is found by the next discover, which may be a few cycles away.
constexpr DWORD kAttachWaitMs = 30000;
using simhandset::Record;
using simhandset::RecordKind;
using skype_standin::StandinDriver;

// Objects the program may still create lazily after the warm-up (Wine's
// first use of a code path opens a key or a section once, for instance).
constexpr long kHandleTolerance = 8;
constexpr long kGuiTolerance = 4;

struct Figures {
    int keyReports;
    int plugCycles;
    int vanishings;
    double keysBoundS; // each phase's bound on its total time
    double plugBoundS;
    double vanishBoundS;
};
// telvane discovers Skype again only after a discover cycle (13 s) without a
// word from it, so each vanishing costs 13 to 26 s of waiting.
constexpr Figures kFull{10000, 1000, 100, 900, 1800, 3600};
constexpr Figures kShort{1000, 100, 5, 120, 180, 200};

struct Digit {
    std::uint16_t scan;
    char tone;
};
constexpr Digit kDigits[] = {{0x00, '1'}, {0x10, '2'}, {0x20, '3'}, {0x01, '4'}, {0x11, '5'},
                             {0x21, '6'}, {0x02, '7'}, {0x12, '8'}, {0x22, '9'}, {0x13, '0'}};
constexpr std::uint16_t kYes = 0x30;
constexpr std::uint16_t kRelease = 0x80;
constexpr std::uint16_t kHookDown = 0x40;
constexpr std::uint32_t kArrivalCommand = 0x30;
constexpr std::uint32_t kRingerOn = 0x11;
constexpr std::uint32_t kRingingPattern = 0x23; // LED pattern 3

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void require(bool ok, const std::string& what)
{
    if (!ok)
        throw Failure(what);
}

bool isTaken(const Record& r, std::uint32_t value)
{
    return r.kind == static_cast<std::uint32_t>(RecordKind::CommandTaken) && r.a == value;
}

// The system's handle list, as a task manager reads it. Wine answers 0 to
// GetProcessHandleCount for every process, its own included, but keeps this
// list; entries carry a 16-bit process id.
struct HandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleList {
    ULONG count;
    HandleEntry entries[1];
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

DWORD handlesFromSystemList(DWORD processId)
{
    using Query = NTSTATUS(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return 0;
    std::vector<unsigned char> buffer(1 << 20);
    for (int tries = 0; tries < 8; ++tries) {
        ULONG needed = 0;
        const NTSTATUS status =
            query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
            continue;
        }
        if (status != 0)
            return 0;
        HandleList list;
        std::memcpy(&list.count, buffer.data(), sizeof list.count);
        const size_t first = offsetof(HandleList, entries);
        const size_t count = std::min<size_t>(list.count, (buffer.size() - first) / sizeof(HandleEntry));
        DWORD n = 0;
        for (size_t i = 0; i < count; ++i) {
            HandleEntry e;
            std::memcpy(&e, buffer.data() + first + i * sizeof e, sizeof e);
            n += e.processId == static_cast<USHORT>(processId);
        }
        return n;
    }
    return 0;
}

struct Counts {
    DWORD handles = 0;
    DWORD gdi = 0;
    DWORD user = 0;
};

class Soak {
public:
    Soak(const Figures& f, bool shortForm, std::vector<std::string> phases)
        : f_(f), short_(shortForm), phases_(std::move(phases))
    {
    }

    int run()
    {
        start();
        bool ok = true;
        ok &= phase("keys", [&] { keys(); });
        ok &= phase("plug", [&] { plugCycles(); });
        ok &= phase("skype", [&] { vanishings(); });
        telvane_->command(32775); // Exit
        telvane_->waitExit(kWaitMs);
        std::printf("soak %s\n", ok ? "passed" : "FAILED");
        return ok ? 0 : 1;
    }

private:
    template <typename F>
    bool phase(const char* name, F&& f)
    {
        if (!phases_.empty() && std::find(phases_.begin(), phases_.end(), name) == phases_.end())
            return true;
        try {
            f();
            return true;
        } catch (const Failure& e) {
            std::printf("%s: FAILED: %s\n", name, e.what());
            std::fflush(stdout);
            return false;
        }
    }

    void start()
    {
        auto handset = simhandset::HandsetDriver::connect();
        if (!handset)
            throw std::runtime_error("no simulated handset channel");
        handset_.emplace(std::move(*handset));
        wine_tests::deleteStoredSelection(); // Skype
        attachSkype(kWaitMs, [&] { telvane_ = wine_tests::TelvaneProcess::launch(); });
        require(telvane_ != nullptr, "telvane did not start");
        const std::uint64_t from = handset_->recordCount();
        handset_->waitExecuted(handset_->plug(), kWaitMs);
        const auto arrival = handset_->waitRecord(from, [](const Record& r) { return isTaken(r, kArrivalCommand); },
                                                  kWaitMs);
        require(arrival.has_value(), "no arrival command");
        platform::win::sleepPreciseMs(2000); // keys are reported from 1200 ms after the arrival on
        query_.reset(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, telvane_->processId()));
        require(query_.get() != nullptr, "no query handle on telvane");

        std::printf("soak%s: telvane.exe with the simulated handset and the Skype stand-in\n",
                    short_ ? " (short form)" : "");
        const Counts theirs = counts();
        DWORD reported = 0;
        ::GetProcessHandleCount(query_.get(), &reported);
        if (reported == 0)
            std::printf("  GetProcessHandleCount answers 0 here (Wine keeps no count); handles are counted in "
                        "the system's handle list (NtQuerySystemInformation), %lu for telvane now\n",
                        static_cast<unsigned long>(theirs.handles));
        // Whether GDI and USER objects are counted at all: with a window of its
        // own open, this program's USER count is not 0 where they are.
        DWORD ownUser = 0;
        if (HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                           nullptr)) {
            ownUser = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
            ::DestroyWindow(probe);
        }
        guiCounted_ = theirs.gdi != 0 || theirs.user != 0;
        if (!guiCounted_ && ownUser == 0)
            std::printf("  GetGuiResources answers 0 for telvane, and 0 USER objects for this program with a "
                        "window open: this Wine keeps no GDI or USER counts, so those figures say nothing\n");
        std::printf("  flat means: at most %ld more handles and %ld more GDI or USER objects after than before, "
                    "both read after a warm-up\n",
                    kHandleTolerance, kGuiTolerance);
        std::fflush(stdout);
    }

    // Starts a Skype stand-in (with `alongside` run between its launch and the
    // wait) and waits until telvane has attached to it.
    template <typename F>
    double attachSkype(DWORD timeoutMs, F&& alongside)
    {
        skype_.reset();
        const double t0 = platform::win::qpcMs();
        skype_ = StandinDriver::launch();
        require(skype_ != nullptr, "the Skype stand-in did not start");
        alongside();
        require(skype_->waitCommand("PROTOCOL 5", 0, timeoutMs).has_value(), "telvane did not attach to Skype");
        return platform::win::qpcMs() - t0;
    }

    // A call comes in and YES answers it. True when the handset rang for it;
    // with mustRing, a call that does not ring fails.
    bool ringAndAnswer(const std::string& id, bool mustRing = true)
    {
        const std::uint64_t handsetFrom = handset_->recordCount();
        const std::uint64_t from = skype_->recordCount();
        auto ringer = [](const Record& r) { return isTaken(r, kRingerOn); };
        require(skype_->incomingCall(id, "INCOMING_P2P"), "the stand-in refused the call");
        require(skype_->waitCommand("GET CALL " + id + " TYPE", from, kWaitMs).has_value(),
                "call " + id + " was not seen");
        // telvane lights the ringing pattern for an incoming call, with or
        // without the ringer, and takes the call as ringing before it handles
        // any key: YES after that answers it.
        require(handset_->waitRecord(handsetFrom, [](const Record& r) { return isTaken(r, kRingingPattern); },
                                     kWaitMs)
                    .has_value(),
                "call " + id + " did not light the ringing pattern");
        if (mustRing)
            require(handset_->waitRecord(handsetFrom, ringer, kWaitMs).has_value(), "call " + id + " did not ring");
        key(kYes);
        key(kYes | kRelease);
        const std::string inProgress = "CALL " + id + " STATUS INPROGRESS";
        require(skype_
                    ->waitRecord(from,
                                 [&](const skype_standin::Entry& e) {
                                     return e.is(skype_standin::RecordKind::Notification) && e.text() == inProgress;
                                 },
                                 kWaitMs)
                    .has_value(),
                "call " + id + " was not answered");
        return handset_->waitRecord(handsetFrom, ringer, 0).has_value();
    }

    // The handset goes down and Skype ends the call.
    void hangUp(const std::string& id)
    {
        const std::uint64_t from = skype_->recordCount();
        key(kHookDown);
        const std::string finished = "CALL " + id + " STATUS FINISHED";
        require(skype_
                    ->waitRecord(from,
                                 [&](const skype_standin::Entry& e) {
                                     return e.is(skype_standin::RecordKind::Notification) && e.text() == finished;
                                 },
                                 kWaitMs)
                    .has_value(),
                "call " + id + " was not hung up");
    }

    void key(std::uint16_t scan)
    {
        require(handset_->waitExecuted(handset_->key(scan), kWaitMs), "the handset did not take a key");
    }

    // A digit pressed now reaches Skype.
    void digitArrives(const Digit& d)
    {
        const std::uint64_t from = skype_->recordCount();
        key(d.scan);
        key(d.scan | kRelease);
        require(skype_->waitCommand(std::string("BTN_PRESSED ") + d.tone, from, kWaitMs).has_value(),
                std::string("digit ") + d.tone + " did not reach Skype");
    }

    static Counts countsOf(HANDLE process)
    {
        Counts c;
        ::GetProcessHandleCount(process, &c.handles);
        if (c.handles == 0)
            c.handles = handlesFromSystemList(::GetProcessId(process));
        c.gdi = ::GetGuiResources(process, GR_GDIOBJECTS);
        c.user = ::GetGuiResources(process, GR_USEROBJECTS);
        return c;
    }
    Counts counts() const { return countsOf(query_.get()); }

    void reportCounts(const Counts& before, const Counts& after)
    {
        auto line = [](const char* what, DWORD b, DWORD a) {
            std::printf("  %-12s %5lu -> %5lu\n", what, static_cast<unsigned long>(b), static_cast<unsigned long>(a));
        };
        line("handles", before.handles, after.handles);
        line("GDI objects", before.gdi, after.gdi);
        line("USER objects", before.user, after.user);
        std::fflush(stdout);
        require(static_cast<long>(after.handles) - static_cast<long>(before.handles) <= kHandleTolerance,
                "telvane's handle count grew");
        require(static_cast<long>(after.gdi) - static_cast<long>(before.gdi) <= kGuiTolerance,
                "telvane's GDI object count grew");
        require(static_cast<long>(after.user) - static_cast<long>(before.user) <= kGuiTolerance,
                "telvane's USER object count grew");
    }

    // Presses and releases digits as fast as the handset takes them: the
    // controller queues keys and presents the next once the host has read the
    // last, so the driver only keeps its queue from overflowing. Every press
    // must reach Skype as one tone, in order.
    int pressDigits(int presses, const std::string& callId, double boundMs, std::string* tones)
    {
        constexpr int kInFlight = 16;     // driver commands not yet executed
        constexpr std::uint32_t kQueued = 32; // of the controller's 64
        const std::string prefix = "SET CALL " + callId + " DTMF ";
        std::uint64_t skypeFrom = skype_->recordCount();
        std::uint64_t handsetFrom = handset_->recordCount();
        const double deadline = platform::win::qpcMs() + boundMs;
        std::string pressed, received;
        std::vector<std::uint32_t> seqs;
        int releasesRead = 0;
        auto collect = [&] {
            const auto entries = skype_->records(skypeFrom);
            require(entries.empty() || entries.front().index == skypeFrom, "Skype's record ring overran");
            for (const auto& e : entries) {
                skypeFrom = e.index + 1;
                if (e.is(skype_standin::RecordKind::Command) && e.text().rfind(prefix, 0) == 0)
                    received += e.text().substr(prefix.size());
            }
            const auto records = handset_->records(handsetFrom);
            require(records.empty() || records.front().index == handsetFrom, "the handset's record ring overran");
            for (const auto& r : records) {
                handsetFrom = r.index + 1;
                releasesRead += r.record.kind == static_cast<std::uint32_t>(RecordKind::ReadEeprom) &&
                                r.record.a == 48 && r.record.c && (r.record.b & kRelease) != 0;
            }
        };
        auto post = [&](std::uint16_t scan) {
            if (seqs.size() >= kInFlight)
                require(handset_->waitExecuted(seqs[seqs.size() - kInFlight], kWaitMs),
                        "the handset did not take a key");
            for (;;) {
                const auto s = handset_->state();
                if (s.keyQueueTail - s.keyQueueHead < kQueued)
                    break;
                require(platform::win::qpcMs() < deadline, "the key reports took longer than the bound");
                ::Sleep(1);
            }
            const std::uint32_t seq = handset_->key(scan);
            require(seq != 0, "the handset's command queue was full");
            seqs.push_back(seq);
        };
        std::uint32_t lcg = 12345;
        for (int i = 0; i < presses; ++i) {
            lcg = lcg * 1103515245u + 12345u;
            const Digit& d = kDigits[(lcg >> 16) % std::size(kDigits)];
            pressed += d.tone;
            post(d.scan);
            post(static_cast<std::uint16_t>(d.scan | kRelease));
            if (i % 64 == 63)
                collect();
            require(platform::win::qpcMs() < deadline, "the key reports took longer than the bound");
        }
        // The last tones, and the last release's read.
        while ((received.size() < pressed.size() || releasesRead < presses) && platform::win::qpcMs() < deadline) {
            ::Sleep(20);
            collect();
        }
        ::Sleep(200);
        collect();
        *tones = received;
        const std::uint32_t dropped = handset_->state().keysDropped;
        if (received != pressed) {
            size_t at = 0;
            while (at < received.size() && at < pressed.size() && received[at] == pressed[at])
                ++at;
            char detail[160];
            std::snprintf(detail, sizeof detail,
                          "Skype received %zu tones for %zu presses; first difference at press %zu "
                          "(pressed %c, received %c); %u keys dropped by the handset",
                          received.size(), pressed.size(), at, at < pressed.size() ? pressed[at] : '-',
                          at < received.size() ? received[at] : '-', dropped);
            throw Failure(detail);
        }
        require(dropped == 0, "the handset dropped keys");
        require(releasesRead == presses, "the library read " + std::to_string(releasesRead) + " releases for " +
                                             std::to_string(presses) + " presses");
        return releasesRead;
    }

    void keys()
    {
        // A call in progress.
        ringAndAnswer("7");
        platform::win::sleepPreciseMs(1000); // the call's LED and ringer requests are over
        std::string tones;
        pressDigits(50, "7", kWaitMs * 3.0, &tones); // warm-up
        platform::win::sleepPreciseMs(500);
        const Counts before = counts();
        const int presses = f_.keyReports / 2;
        const double t0 = platform::win::qpcMs();
        const int releases = pressDigits(presses, "7", f_.keysBoundS * 1000, &tones);
        const double s = (platform::win::qpcMs() - t0) / 1000;
        platform::win::sleepPreciseMs(500);
        std::printf("keys: %d key reports (%d digits pressed and released) during a call in %.1f s, %.0f reports/s "
                    "(bound %.0f s)\n",
                    presses * 2, presses, s, presses * 2 / s, f_.keysBoundS);
        std::printf("  Skype received %zu tones, in the pressed order: none lost, duplicated or reordered; "
                    "%d releases read by the library; 0 keys dropped by the handset\n",
                    tones.size(), releases);
        reportCounts(before, counts());
    }

    void plugCycle(int i)
    {
        const std::uint64_t from = handset_->recordCount();
        require(handset_->waitExecuted(handset_->unplug(), kWaitMs), "the handset was not unplugged");
        require(handset_->waitExecuted(handset_->plug(), kWaitMs), "the handset was not plugged in");
        require(handset_->waitRecord(from, [](const Record& r) { return isTaken(r, kArrivalCommand); }, kWaitMs)
                    .has_value(),
                "plug cycle " + std::to_string(i + 1) + ": the arrival was not answered");
    }

    void plugCycles()
    {
        for (int i = 0; i < 3; ++i) // warm-up
            plugCycle(i);
        platform::win::sleepPreciseMs(2000);
        const Counts before = counts();
        const double t0 = platform::win::qpcMs();
        const double deadline = t0 + f_.plugBoundS * 1000;
        std::vector<double> took;
        for (int i = 0; i < f_.plugCycles; ++i) {
            const double c0 = platform::win::qpcMs();
            plugCycle(i);
            took.push_back(platform::win::qpcMs() - c0);
            require(platform::win::qpcMs() < deadline, "the plug cycles took longer than the bound");
        }
        const double s = (platform::win::qpcMs() - t0) / 1000;
        platform::win::sleepPreciseMs(2000); // keys are reported from 1200 ms after the arrival on
        digitArrives(kDigits[4]);
        digitArrives(kDigits[9]);
        std::sort(took.begin(), took.end());
        std::printf("plug: %d unplug and plug cycles in %.1f s (bound %.0f s), each answered by the arrival "
                    "command (p50 %.1f ms, max %.1f ms); keys reach Skype after the last\n",
                    f_.plugCycles, s, f_.plugBoundS, took[took.size() / 2], took.back());
        reportCounts(before, counts());
    }

    // Skype ends during a call (WM_CLOSE, then TerminateProcess if it lingers)
    // and a new one starts; telvane attaches to it and its call is taken.
    // telvane still holds the call the old Skype took with it, so the new
    // call may light the ringing pattern without the ringer (call waiting).
    double vanishAndReturn(int i, bool* rang)
    {
        skype_->end(2000);
        const double attachMs = attachSkype(kAttachWaitMs, [] {});
        *rang = ringAndAnswer(std::to_string(100 + i), false);
        return attachMs;
    }

    void vanishings()
    {
        bool rang = false;
        vanishAndReturn(0, &rang); // warm-up
        platform::win::sleepPreciseMs(1000);
        const Counts before = counts();
        const double t0 = platform::win::qpcMs();
        const double deadline = t0 + f_.vanishBoundS * 1000;
        std::vector<double> attach;
        int rung = 0;
        for (int i = 1; i <= f_.vanishings; ++i) {
            attach.push_back(vanishAndReturn(i, &rang));
            rung += rang;
            require(platform::win::qpcMs() < deadline, "the vanishings took longer than the bound");
        }
        const double s = (platform::win::qpcMs() - t0) / 1000;
        // After the last return: the call ends, the next one rings and is
        // answered, and digits reach it.
        hangUp(std::to_string(100 + f_.vanishings));
        ringAndAnswer("999");
        digitArrives(kDigits[0]);
        platform::win::sleepPreciseMs(1000);
        std::sort(attach.begin(), attach.end());
        std::printf("skype: Skype ended during a call and started again %d times in %.1f s (bound %.0f s); "
                    "telvane attached each time (start to attach p50 %.0f ms, max %.0f ms) and answered the "
                    "new Skype's call; after the last, a hung-up call and a new one that rang and was answered\n",
                    f_.vanishings, s, f_.vanishBoundS, attach[attach.size() / 2], attach.back());
        std::printf("  the handset rang for %d of the %d first calls after a return (telvane keeps the vanished "
                    "Skype's call until a call ends, and does not ring during a call)\n",
                    rung, f_.vanishings);
        reportCounts(before, counts());
    }

    const Figures f_;
    const bool short_;
    const std::vector<std::string> phases_;
    std::optional<simhandset::HandsetDriver> handset_;
    std::unique_ptr<StandinDriver> skype_;
    std::unique_ptr<wine_tests::TelvaneProcess> telvane_;
    platform::win::UniqueHandle query_;
    bool guiCounted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    bool shortForm = false;
    std::vector<std::string> phases;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0)
            shortForm = true;
        else
            phases.emplace_back(argv[i]);
    }
    const std::string channel = "telvane-soak-" + std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableA("TELVANE_SIMHANDSET", channel.c_str());
    std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    try {
        return Soak(shortForm ? kShort : kFull, shortForm, phases).run();
    } catch (const std::exception& e) {
        std::printf("soak failed: %s\n", e.what());
        return 1;
    }
}
