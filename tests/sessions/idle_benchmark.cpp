// Benchmark: the CPU telvane.exe uses while idle under Wine, beside an idle
// plain Win32 dialog of ours under the same Wine, and the wineserver's work
// each causes. Prints figures; asserts nothing.
//
//   idle_benchmark.exe [seconds per phase, default 60]
//
// Phases: telvane with Skype selected and no Skype running, the handset
// plugged in; telvane with SJ Phone selected and found; the plain dialog alone.

#include <cmhid/sim/channel/driver.h>
#include <softphone_driver.h>
#include <telvane_process.h>

#include "process_cpu.h"

#include <platform/win/precise_clock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using softphone_standin::Softphone;
using softphone_standin::SoftphoneStandin;

constexpr DWORD kWaitMs = 10000;

struct Baseline {
    double plainPercent;
    double serverPercent;
};

void printPhase(const char* label, const sessions::IdleFigures& f, const Baseline& base)
{
    const double program = f.percent[0];
    const double plain = f.percent[1];
    const bool server = f.serverPercent >= 0 && base.serverPercent >= 0;
    const double serverShare = server ? f.serverPercent - base.serverPercent : 0;
    std::printf("%s\n", label);
    std::printf("  telvane.exe %7.3f%%   plain dialog %7.3f%%   difference %+7.3f points (target: within 0.1)\n",
                program, plain, program - plain);
    if (server)
        std::printf("  wineserver  %7.3f%%   (%.3f%% with the plain dialog alone): telvane's share %+.3f points;"
                    " telvane with its share %+.3f points over the plain dialog\n",
                    f.serverPercent, base.serverPercent, serverShare, program + serverShare - plain);
    else
        std::printf("  wineserver  not measured (set TELVANE_WINESERVER_PID; scripts/benchmark.sh does)\n");
    if (!f.busyThreads.empty())
        std::printf("  telvane's busy threads (Linux thread id and name, in order of creation):%s\n", f.busyThreads.c_str());
}

std::unique_ptr<wine_tests::TelvaneProcess> startTelvane(simhandset::HandsetDriver& handset,
                                                         const std::wstring& status)
{
    auto telvane = wine_tests::TelvaneProcess::launch();
    if (!telvane)
        throw std::runtime_error("telvane did not start");
    handset.waitExecuted(handset.plug(), kWaitMs);
    const double deadline = platform::win::qpcMs() + kWaitMs;
    while (telvane->statusText() != status && platform::win::qpcMs() < deadline)
        ::Sleep(20);
    platform::win::sleepPreciseMs(3000); // past the arrival's commands
    return telvane;
}

void stopTelvane(simhandset::HandsetDriver& handset, std::unique_ptr<wine_tests::TelvaneProcess> telvane)
{
    telvane->command(32775);
    telvane->waitExit(kWaitMs);
    handset.waitExecuted(handset.unplug(), kWaitMs);
}

void run(int seconds)
{
    auto handset = simhandset::HandsetDriver::connect();
    if (!handset)
        throw std::runtime_error("no simulated handset channel");
    auto plain = SoftphoneStandin::launch(Softphone::Plain, L"", 30000);
    if (!plain)
        throw std::runtime_error("the plain dialog did not start");
    const sessions::Watched plainDialog{plain->process(), sessions::unixPidOf("--kind plain")};

    std::printf("idle CPU over %d s per phase, %% of one core; CPU read from %s\n", seconds,
                plainDialog.unixPid.empty() ? "GetProcessTimes" : "/proc (utime + stime, 10 ms ticks)");
    // In the first minute and a half of a Wine session the wineserver also
    // serves the start-up of Wine's own services, at about twice its settled
    // rate, which would be counted as telvane's.
    platform::win::sleepPreciseMs(90000);

    wine_tests::deleteStoredSelection(); // Skype
    sessions::IdleFigures skype;
    std::wstring skypeStatus;
    {
        auto telvane = startTelvane(*handset, L"Searching For Skype");
        const sessions::Watched program{telvane->process(), sessions::unixPidOf("telvane.exe")};
        skype = sessions::measureIdle({program, plainDialog}, seconds);
        skypeStatus = telvane->statusText();
        stopTelvane(*handset, std::move(telvane));
    }

    auto sjPhone = SoftphoneStandin::launch(Softphone::SjPhone, L"", 30000);
    if (!sjPhone)
        throw std::runtime_error("SJ Phone's stand-in did not start");
    wine_tests::storeSelection(3);
    sessions::IdleFigures sj;
    std::wstring sjStatus;
    {
        auto telvane = startTelvane(*handset, L"SJ Phone is running");
        const sessions::Watched program{telvane->process(), sessions::unixPidOf("telvane.exe")};
        sj = sessions::measureIdle({program, plainDialog}, seconds);
        sjStatus = telvane->statusText();
        stopTelvane(*handset, std::move(telvane));
    }
    wine_tests::deleteStoredSelection();
    sjPhone.reset();

    // The plain dialog alone last, so that the wineserver's figure without
    // telvane is not taken before Wine's own services have settled either.
    platform::win::sleepPreciseMs(5000);
    const auto alone = sessions::measureIdle({plainDialog}, seconds);
    const Baseline base{alone.percent[0], alone.serverPercent};
    std::printf("plain Win32 dialog alone (measured last): %.3f%%", alone.percent[0]);
    if (alone.serverPercent >= 0)
        std::printf(", wineserver %.3f%%", alone.serverPercent);
    std::printf("\n");
    printPhase("Skype selected, no Skype, handset in:", skype, base);
    std::printf("  status during the run: \"%ls\"\n", skypeStatus.c_str());
    printPhase("SJ Phone selected and found, handset in (its stand-in idles too):", sj, base);
    std::printf("  status during the run: \"%ls\"\n", sjStatus.c_str());
    std::printf("(telvane's figures include the simulated CM_HID.dll's threads, which run in its process)\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string channel = "telvane-bench-" + std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableA("TELVANE_SIMHANDSET", channel.c_str());
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    try {
        run(seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
