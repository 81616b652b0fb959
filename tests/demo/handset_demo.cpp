// telvane with the Skype stand-in and the simulated handset shown in its
// window. A call comes in at once and again a few seconds after each call
// ends; what Skype is sent and says is printed as it happens. Ends when the
// handset window is closed (or after the time given in seconds, default 900).

#include <cmhid/sim/channel/driver.h>
#include <cmhid/sim/dll/handset_window.h>
#include <standin_driver.h>
#include <telvane_process.h>

#include <platform/win/precise_clock.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

constexpr DWORD kWaitMs = 10000;
// The first start of a fresh Wine prefix can be slow.
constexpr DWORD kStartMs = 30000;
constexpr double kNextCallMs = 4000;

// "CALL <id> STATUS <s>" with a status after which the call is over.
bool ended(const std::string& line, int callId)
{
    const std::string prefix = "CALL " + std::to_string(callId) + " STATUS ";
    if (line.rfind(prefix, 0) != 0)
        return false;
    const std::string status = line.substr(prefix.size());
    for (const char* s : {"FINISHED", "REFUSED", "MISSED", "BUSY", "FAILED", "CANCELLED"})
        if (status == s)
            return true;
    return false;
}

int run(double limitMs)
{
    using skype_standin::RecordKind;
    ::SetEnvironmentVariableW(L"TELVANE_SIMHANDSET_WINDOW", L"1");
    auto handset = simhandset::HandsetDriver::connect();
    if (!handset)
        throw std::runtime_error("no simulated handset channel");
    auto skype = skype_standin::StandinDriver::launch();
    if (!skype)
        throw std::runtime_error("the Skype stand-in did not start");
    auto telvane = wine_tests::TelvaneProcess::launch();
    if (!telvane)
        throw std::runtime_error("telvane did not start");
    if (!handset->waitExecuted(handset->plug(), kStartMs))
        throw std::runtime_error("the simulated handset did not answer: telvane has not loaded it");
    if (!skype->waitCommand("PROTOCOL 5", 0, kStartMs))
        throw std::runtime_error("telvane did not attach to Skype");

    HWND window = nullptr;
    const double origin = platform::win::qpcMs();
    while (!(window = ::FindWindowW(simhandset::kHandsetWindowClass, nullptr)) &&
           platform::win::qpcMs() - origin < kWaitMs)
        ::Sleep(20);
    if (!window)
        throw std::runtime_error("the handset window did not open");

    std::printf("The handset is in its window \"Simulated handset\". Lift the hook or press YES to answer,\n"
                "dial digits into the call, put the hook down or press NO to hang up. Lines to Skype are\n"
                "marked <-, Skype's own ->. Close the handset window to end.\n\n");
    std::fflush(stdout);

    int callId = 100;
    double nextCall = platform::win::qpcMs();
    std::uint64_t from = skype->recordCount();
    while (::IsWindow(window) && telvane->running() && platform::win::qpcMs() - origin < limitMs) {
        if (nextCall > 0 && platform::win::qpcMs() >= nextCall) {
            ++callId;
            std::printf("%9.3f  a call comes in: %d\n", (platform::win::qpcMs() - origin) / 1000.0, callId);
            skype->incomingCall(std::to_string(callId), "INCOMING_P2P");
            nextCall = 0;
        }
        for (const auto& e : skype->records(from)) {
            from = e.index + 1;
            const bool command = e.is(RecordKind::Command), said = e.is(RecordKind::Notification);
            if ((!command && !said) || e.text() == "PING" || e.text() == "PONG")
                continue;
            std::printf("%9.3f  %s %s\n", (e.ms - origin) / 1000.0, command ? "<-" : "->", e.text().c_str());
            if (said && nextCall == 0 && ended(e.text(), callId))
                nextCall = platform::win::qpcMs() + kNextCallMs;
        }
        std::fflush(stdout);
        ::Sleep(50);
    }
    if (!telvane->running())
        throw std::runtime_error("telvane ended before the handset window was closed");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const double limitMs = (argc > 1 ? std::atof(argv[1]) : 900.0) * 1000.0;
    try {
        return run(limitMs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "handset_demo: %s\n", e.what());
        return 1;
    }
}
