// handsetprobe: checks a CM108 handset from the command line, with the same
// chip-access code as the hardware CM_HID.dll, linked in. It may run beside
// telvane: it leaves the pins as they are when it opens the handset, and every
// transaction of its own runs under the handset library's EEPROM mutex.

#include <cmhid/win/handset_port.h>
#include <cmhid/win/hid_devices.h>
#include <cmhid/win/win_locks.h>

#include <cmhid/core/chip_session.h>
#include <handsetlib/core/key_table.h>
#include <handsetlib/core/signalling.h>

#include <platform/win/mutex.h>
#include <platform/win/precise_clock.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace cmhid;
using namespace cmhid::win;

// Only interfaces with exactly this vendor and product pair are opened; list filters by vendor
// alone, or by nothing with --all.
constexpr USHORT kVendor = 0x0D8C;
constexpr USHORT kProduct = 0x000C;
// Exit codes are 1 for no handset or a failed write, 2 for bad usage and 4 when the EEPROM mutex
// stayed busy; wmain uses 3 for an exception.
constexpr int kExitNoHandset = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBusy = 4;

// The handset library's EEPROM mutex and telvane's instance mutex.
constexpr const char* kLibraryMutexName = "TorvelPellicorDLL.EEPROM_MUtex";
constexpr const char* kTelvaneMutexName = "Hallowmere.USB.Phone.Mutex";
// Each transaction waits at most this long for the library mutex before it is skipped.
constexpr std::uint32_t kMutexWaitMs = 1000;

const char* const kUsage =
    "usage: handsetprobe [list [--all] | watch [seconds] | read | write 32|48 VALUE | ring on|off | led 1..4]\n"
    "  list     CM108 devices (vendor 0x0D8C) with paths, capabilities and access; --all: every HID interface\n"
    "  watch    input reports as they come (default 30 s); key reports are read from word 48\n"
    "           unless telvane is running, which reads them itself\n"
    "  read     the command word (32) and the key report word (48)\n"
    "  write    one of those two words\n"
    "  ring     the ringer on or off, as the handset library commands it\n"
    "  led      LED pattern 1 (idle), 2, 3 (ringing) or 4 (call)\n";

// Indexes the table by the Notice's numeric value, so the names must stay in the enum's order, one
// per value.
const char* noticeName(Notice n)
{
    static const char* const kNames[] = {"device added", "device removed", "button down", "button up",
                                         "volume down", "volume up", "playback mute", "record mute", "GPIO"};
    return kNames[static_cast<int>(n)];
}

// The CM_HID.dll that a program in this folder would load.
void describeInstalledLibrary()
{
    wchar_t exe[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // A return of 0 means failure, and MAX_PATH means the path was cut short; either way the
    // report is left out.
    if (n == 0 || n >= MAX_PATH)
        return;
    std::wstring path(exe, n);
    // Keeps everything up to and including the last separator, so the library is looked for in the
    // executable's folder. With no separator, npos + 1 wraps to 0 and only the file name remains.
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"CM_HID.dll";
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    // The block is sized in 8-byte units for alignment, rounded up with one to spare: a 1000-byte
    // block gets 126 elements, or 1008 bytes. When size is 0 the vector still has one element, and
    // the size check below stops first.
    std::vector<std::uint64_t> block((size + 7) / 8 + 1);
    wchar_t* text = nullptr;
    UINT length = 0;
    // Only one language and code page entry of FileDescription is looked up; a library lacking
    // that entry is reported as present without a description.
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileDescription",
                          reinterpret_cast<void**>(&text), &length) ||
        !text) {
        // GetFileAttributesW tells an absent file apart from one whose version data has no
        // description.
        std::printf("CM_HID.dll beside this program: %s\n",
                    ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "none"
                                                                                  : "present, without a description");
        return;
    }
    // The length from VerQueryValueW bounds the copy, and wcsnlen stops at an earlier terminator
    // if there is one.
    std::printf("CM_HID.dll beside this program: %s\n", narrow(std::wstring(text, wcsnlen(text, length))).c_str());
}

const char* accessText(Access a)
{
    switch (a) {
    case Access::ReadWrite: return "read/write, shared: usable";
    case Access::ZeroOnly: return "opens only with access 0 (held by the system): NOT usable";
    case Access::None: return "does not open";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

int list(bool all)
{
    describeInstalledLibrary();
    int shown = 0;
    for (const auto& d : listHidDevices()) {
        if (!all && d.vendorId != kVendor)
            continue;
        ++shown;
        std::printf("\n%s\n  vendor 0x%04X product 0x%04X version 0x%04X%s\n", narrow(d.path).c_str(), d.vendorId,
                    d.productId, d.version,
                    d.vendorId == kVendor && d.productId == kProduct ? "  (the handset's IDs)" : "");
        if (d.caps)
            std::printf("  usage page 0x%02X usage 0x%02X; report lengths: input %u, output %u, feature %u%s\n",
                        d.caps->usagePage, d.caps->usage, d.caps->inputLength, d.caps->outputLength,
                        d.caps->featureLength,
                        d.caps->inputLength == kBufferBytes && d.caps->outputLength == kBufferBytes
                            ? ""
                            : "  (a CM108 has 5 and 5)");
        else
            std::printf("  capabilities: not available\n");
        std::printf("  access: %s\n", accessText(d.access));
    }
    if (shown == 0) {
        std::printf("No handset is present: no %s found.\n", all ? "HID interface" : "CM108 device (vendor 0x0D8C)");
        // An empty list yields a distinct exit code, not only a message, so a script can tell no
        // handset from success.
        return kExitNoHandset;
    }
    return 0;
}

class PrintingSink final : public NoticeSink {
public:
    // Notices are queued rather than printed at once. They then appear after the output of the
    // step that raised them, when show or handleNotices drains the queue.
    void notify(Notice notice, std::uint32_t wParam) override { pending.push_back({notice, wParam}); }
    std::vector<std::pair<Notice, std::uint32_t>> pending;
};

bool telvaneRuns()
{
    // OpenMutexA succeeds only while some process holds the named instance mutex open. The
    // temporary handle is closed at the end of the statement, so the probe keeps nothing open.
    return platform::win::UniqueHandle(::OpenMutexA(SYNCHRONIZE, FALSE, kTelvaneMutexName)).get() != nullptr;
}

// The EEPROM mutex of the handset library, so that the probe and a running
// telvane never interleave their transactions or pin handshakes.
class LibraryMutex final : public quorvex::BusLock {
public:
    // CreateMutexA opens the mutex if it already exists and creates it otherwise, unowned in both
    // cases. The probe therefore shares the library's object whether it starts first or second.
    LibraryMutex() : mutex_(::CreateMutexA(nullptr, FALSE, kLibraryMutexName)) {}
    bool acquire(std::uint32_t timeoutMs) override { return platform::win::waitOwned(mutex_.get(), timeoutMs); }
    void release() override { ::ReleaseMutex(mutex_.get()); }

private:
    platform::win::UniqueHandle mutex_;
};

// Adapts the session to the bus interface so that the handset command routine drives pins and
// words through the same session, and so the same locks, as the rest of the probe.
class SessionBus final : public quorvex::ChipBus {
public:
    explicit SessionBus(ChipSession& s) : session_(s) {}
    void setPins(quorvex::Pins levels) override
    {
        // Every pin write uses the same selection mask, so only the levels change from call to
        // call.
        session_.setGpio(static_cast<std::uint8_t>(levels), quorvex::kPinSelection);
    }
    bool readWord(int address, std::uint16_t& value) override { return session_.readWord(address, value); }
    void writeWord(int address, std::uint16_t value) override { session_.writeWord(address, value); }

private:
    ChipSession& session_;
};

class Probe {
public:
    bool open()
    {
        // The first matching interface that opens read/write is used; interfaces that open only
        // with access 0 are reported and passed over.
        for (const auto& d : findHidDevices(kVendor, kProduct)) {
            if (d.access != Access::ReadWrite) {
                std::printf("%s opens only with access 0: not usable\n", narrow(d.path).c_str());
                continue;
            }
            port_ = HandsetPort::open(d.path, nullptr);
            if (port_) {
                std::printf("handset: %s\n", narrow(d.path).c_str());
                // Whatever this probe restores after an EEPROM access is the
                // state the handset library leaves the pins in between its
                // handshakes; nothing is sent at opening.
                session_.setGpio(0x00, quorvex::kPinSelection);
                // The session learns of the port only once the port exists, and with LeavePins, so
                // pins set by another program stay as they are.
                session_.opened(*port_, ChipSession::Opening::LeavePins);
                // A busy mutex skips only this first read: open still returns true and the command
                // goes on.
                transaction("reading the input state", [&] {
                    if (const auto state = showState("input state, the pins as they stand"))
                        session_.input(*state);
                    show();
                });
                return true;
            }
        }
        // Reached when no interface matched or none opened; both give the no-handset exit code.
        std::printf("No handset is present: no usable CM108 device 0x0D8C/0x000C found.\n");
        return false;
    }

    int read()
    {
        // The result is 0 even when a word fails to read; only a busy mutex gives kExitBusy.
        return transaction("reading words 32 and 48", [&] {
            for (int word : {quorvex::kCommandWord, quorvex::kKeyReportWord}) {
                std::uint16_t value = 0;
                if (session_.readWord(word, value))
                    std::printf("word %d: 0x%04X\n", word, value);
                else
                    std::printf("word %d: no two reads agreed\n", word);
            }
            show();
        }) ? 0 : kExitBusy;
    }

    int write(int word, std::uint16_t value)
    {
        // ok stays false when the mutex is busy, but that case returns kExitBusy before ok is
        // looked at.
        bool ok = false;
        if (!transaction("writing", [&] {
                ok = session_.writeWord(word, value);
                std::printf("word %d := 0x%04X %s\n", word, value, ok ? "sent" : "failed");
                std::uint16_t back = 0;
                // The read-back runs only after a write that was sent, and inside the same
                // transaction, so no other access can fall between the two.
                if (ok && session_.readWord(word, back))
                    std::printf("word %d reads back 0x%04X\n", word, back);
                show();
            }))
            return kExitBusy;
        // A write that fails gives the no-handset exit code.
        return ok ? 0 : kExitNoHandset;
    }

    int signal(const quorvex::Signal& s, const char* what)
    {
        return transaction(what, [&] {
            // A signal without a command writes nothing, yet the line below still prints, with 0
            // as the value.
            if (s.command)
                quorvex::writeHandsetCommand(bus_, clock_, *s.command);
            std::printf("%s: command 0x%04X sent with the pin handshake\n", what, s.command ? s.command->value : 0);
            show();
        }) ? 0 : kExitBusy;
    }

    int watch(DWORD seconds)
    {
        std::printf("watching for %lu s; press keys, lift and replace the handset, use the volume and mute buttons\n",
                    seconds);
        // The check is made before the first report too, so the opening message says which mode
        // the watch starts in.
        bool onlyShow = telvaneRuns();
        if (onlyShow)
            std::fputs(kOnlyShowing, stdout);
        start_ = platform::win::qpcMs();
        // The largest accepted duration, 86400 s, is 86,400,000 ms, which fits both the double and
        // the DWORD below.
        const double end = start_ + seconds * 1000.0;
        while (platform::win::qpcMs() < end && !port_->gone()) {
            // Each pass starts one read and waits on its event only for the time left. A read that
            // will not start, or a wait that times out or fails, ends the watch.
            if (!port_->startRead())
                break;
            const DWORD left = static_cast<DWORD>(end - platform::win::qpcMs());
            if (::WaitForSingleObject(port_->readEvent(), left) != WAIT_OBJECT_0)
                break;
            Payload report;
            // Outcomes other than a report go straight to the next read, with nothing printed.
            if (port_->finishRead(report) != HandsetPort::ReadOutcome::Report)
                continue;
            // Beside telvane the probe only looks: a second key handshake
            // would read each key twice or release the pins in the middle of
            // telvane's. Asked at every report, as telvane may start or end.
            if (telvaneRuns() != onlyShow) {
                onlyShow = !onlyShow;
                std::fputs(onlyShow ? kOnlyShowing : "telvane is not running: key reports are read from word 48\n",
                           stdout);
            }
            // The raw bytes are printed beside the decoded fields; IR1 is labelled as pins or as
            // EEPROM data according to the mode bits.
            const InputReport in = decodeInput(report);
            std::printf("[%7.1f ms] report %02X %02X %02X %02X: buttons 0x%X%s%s%s%s, %s 0x%X\n",
                        platform::win::qpcMs() - start_, report[0], report[1],
                        report[2], report[3], in.buttons, in.buttons & kVolumeUp ? " volume-up" : "",
                        in.buttons & kVolumeDown ? " volume-down" : "",
                        in.buttons & kPlaybackMute ? " playback-mute" : "",
                        in.buttons & kRecordMute ? " record-mute" : "", in.eepromMapped ? "EEPROM-mapped, IR1" : "pins",
                        in.pins);
            if (onlyShow)
                continue;
            // The session may take the state again (GET_REPORT) and the key
            // handshake follows: one transaction.
            transaction("handling the report", [&] {
                // The report goes to the session first, and its notices queue in sink_.
                // handleNotices then answers them, all under one hold of the mutex.
                session_.input(report);
                handleNotices();
            });
        }
        // An unplugged handset ends the loop without an error, and watch still returns 0.
        if (port_->gone())
            std::printf("the handset was unplugged\n");
        return 0;
    }

private:
    static constexpr const char* kOnlyShowing = "telvane is running: reports are only shown, telvane reads the keys\n";

    // A GET_REPORT of our own, beside the session's, to show what IR1 carries.
    std::optional<Payload> showState(const char* what)
    {
        ::Sleep(kReportGapMs);
        const auto r = port_->fetch();
        if (r)
            std::printf("%s: %02X %02X %02X %02X (IR1 0x%X)\n", what, (*r)[0], (*r)[1], (*r)[2], (*r)[3],
                        (*r)[1] & kGpioPins);
        else
            std::printf("%s: GET_REPORT failed\n", what);
        // The report is returned as well as printed, so open can pass it on to the session.
        return r;
    }

    void show()
    {
        // Prints and then drops every queued notice, so each notice is shown once.
        for (const auto& [notice, wParam] : sink_.pending)
            std::printf("  %s %u\n", noticeName(notice), wParam);
        sink_.pending.clear();
    }

    // Runs body under the handset library's EEPROM mutex; when the mutex
    // stays busy, skips it and says so.
    template <typename Body>
    bool transaction(const char* what, Body&& body)
    {
        // Waits up to kMutexWaitMs; body runs only when ownership was obtained.
        quorvex::BusOwnership owned(mutex_, kMutexWaitMs);
        if (!owned.owned()) {
            std::printf("%s: skipped, the handset library's EEPROM mutex stayed busy for %u ms\n", what,
                        static_cast<unsigned>(kMutexWaitMs));
            return false;
        }
        body();
        return true;
    }

    // The handset library's half of the key handshake, so keys keep coming.
    // The caller holds the EEPROM mutex.
    void handleNotices()
    {
        // The queue is moved out first, so notices raised while this batch is handled land in a
        // fresh queue. The recursive call at the end of each pass drains that queue before the
        // next notice of this batch.
        auto notes = std::move(sink_.pending);
        sink_.pending.clear();
        for (const auto& [notice, wParam] : notes) {
            std::printf("  %s %u\n", noticeName(notice), wParam);
            // Only GPIO notices get an answer; all other notices are just printed.
            if (notice != Notice::Gpio)
                continue;
            // For wParam 2 the pins are set to 0x0C before word 48 is read; the state fetched in
            // between is only shown.
            if (wParam == 2) {
                std::uint16_t scan = 0;
                std::printf("[%7.1f ms] reading the key report\n", platform::win::qpcMs() - start_);
                session_.setGpio(0x0C, quorvex::kPinSelection);
                showState("  input state, GPIO3 and GPIO4 driven high");
                if (session_.readWord(quorvex::kKeyReportWord, scan)) {
                    const auto key = quorvex::translateKeyScan(scan);
                    // A code of 0 prints as no key; any other code prints as a press or a release,
                    // according to key.pressed.
                    std::printf("  key report 0x%04X: %s%s code %d\n", scan, key.code == 0 ? "no key" : "",
                                key.code == 0 ? "," : (key.pressed ? "press of" : "release of"), key.code);
                } else {
                    std::printf("  key report: no two reads agreed\n");
                }
            } else if (wParam == 7 || wParam == 9 || (wParam >= 12 && wParam <= 15)) {
                session_.setGpio(0x00, quorvex::kPinSelection);
            }
            handleNotices();
        }
    }

    // Members are constructed in declaration order, so clock_, the locks and sink_ must precede
    // session_, and session_ must precede bus_. port_, declared after session_, is destroyed
    // before it.
    platform::win::PreciseClock clock_;
    SrwLock ioLock_, stateLock_;
    PrintingSink sink_;
    ChipSession session_{clock_, sink_, ioLock_, stateLock_};
    std::unique_ptr<HandsetPort> port_;
    SessionBus bus_{session_};
    LibraryMutex mutex_;
    // Watch's start time in milliseconds, subtracted from each printed time stamp.
    double start_ = 0;
};

// Base 0 accepts decimal, 0x-prefixed hex or 0-prefixed octal: "0x1234" gives 4660 and "48" gives
// 48. "12abc" is refused because the parse must end at the terminator, and an empty string because
// the parse must move past the start.
bool parseNumber(const wchar_t* text, long& out)
{
    wchar_t* end = nullptr;
    out = std::wcstol(text, &end, 0);
    return end && end != text && *end == 0;
}

int run(int argc, wchar_t** argv)
{
    // With no arguments the probe lists devices.
    const std::wstring command = argc > 1 ? argv[1] : L"list";
    if (command == L"list")
        return list(argc > 2 && std::wstring(argv[2]) == L"--all");
    if (command == L"help" || command == L"--help" || command == L"/?") {
        std::printf("%s", kUsage);
        return 0;
    }

    long a = 0, b = 0;
    // Every command's arguments are checked before the handset is opened, so a usage error never
    // touches the device. An out-of-range number, which wcstol clamps, fails the range checks.
    const bool known =
        (command == L"watch" && (argc == 2 || (argc == 3 && parseNumber(argv[2], a) && a > 0 && a <= 86400))) ||
        (command == L"read" && argc == 2) ||
        (command == L"write" && argc == 4 && parseNumber(argv[2], a) && (a == 32 || a == 48) &&
         parseNumber(argv[3], b) && b >= 0 && b <= 0xFFFF) ||
        (command == L"ring" && argc == 3 && (std::wstring(argv[2]) == L"on" || std::wstring(argv[2]) == L"off")) ||
        (command == L"led" && argc == 3 && parseNumber(argv[2], a) && a >= 1 && a <= 4);
    if (!known) {
        std::printf("%s", kUsage);
        return kExitUsage;
    }

    Probe probe;
    if (!probe.open())
        return kExitNoHandset;
    if (command == L"watch")
        return probe.watch(argc == 3 ? static_cast<DWORD>(a) : 30);
    if (command == L"read")
        return probe.read();
    if (command == L"write")
        return probe.write(static_cast<int>(a), static_cast<std::uint16_t>(b));
    if (command == L"ring") {
        const bool on = std::wstring(argv[2]) == L"on";
        // buzzerSignal takes 1 for on and 0 for off; the text is only for the printed line.
        return probe.signal(quorvex::buzzerSignal(on ? 1 : 0), on ? "ringer on" : "ringer off");
    }
    // Reached only for led, the one command left after the checks, with a already within 1 to 4.
    return probe.signal(quorvex::ledSignal(static_cast<int>(a)), "LED pattern");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    try {
        const int code = run(argc, argv);
        // Output is flushed before the exit code is returned.
        std::fflush(stdout);
        return code;
    } catch (...) {
        std::printf("handsetprobe: unexpected failure\n");
        // Any exception gives exit code 3, one past the usage code and distinct from the other
        // codes.
        return kExitUsage + 1;
    }
}
