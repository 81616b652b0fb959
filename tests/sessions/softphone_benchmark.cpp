// Benchmark of the window-driven softphones' idle costs under Wine. Prints
// figures; asserts nothing.
//
// 1. One discovery cycle of the poller (the product's cycle code, its closing
//    wait left out) with 20, 200 and 1000 top-level windows on the desktop, for
//    Skype, Net2Phone and SJ Phone selected, beside the platform's own cost of
//    walking the same windows and reading each title.
//    Then the same with every window titled "Incoming Call", so that each passes
//    SJ Phone's title rules and its process's image name decides: the cycle as
//    the product runs it (image names kept by process) beside one that reads
//    every image name afresh.
// 2. The CPU that telvane.exe uses while idle with SJ Phone selected and found,
//    beside an idle plain Win32 dialog of ours under the same Wine, and the
//    wineserver's CPU in both phases when TELVANE_WINESERVER_PID names it.
//
//   softphone_benchmark.exe [idle seconds, default 60]

#include <cmhid/sim/channel/driver.h>
#include <softphones/win/softphone_desktop.h>
#include <softphones/core/softphone_discovery.h>
#include <softphone_driver.h>
#include <telvane_process.h>

#include "process_cpu.h"

#include <platform/win/precise_clock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using softphone_standin::Softphone;
using softphone_standin::SoftphoneStandin;

constexpr DWORD kWaitMs = 10000;

// Poller host whose only state is the selected index that the discovery reads; status, buzzer, LED
// and number-field calls are dropped, so a cycle's cost does not include them.
class BenchmarkHost final : public softphones::PollerHost {
public:
    // Index reported as the selected softphone; discoveryCycles sets 0, 1 and 3 for the rows it
    // prints.
    std::int32_t selected = 0;
    std::int32_t selectedSoftphone() override { return selected; }
    void setStatusLine(const std::string&) override {}
    void searchSkypeNumberField(softphones::Window) override {}
    void turnOnBuzzer(int) override {}
    void flashLedPattern(int) override {}
};

// The product's window system, but every image name read afresh.
class UncachedDesktop final : public softphones::WindowSystem {
public:
    // Every member except imageName forwards to the wrapped Win32Desktop, so a cycle through this
    // class differs from one through Win32Desktop only in how image names are obtained.
    std::vector<softphones::Window> topLevelWindows() override { return d_.topLevelWindows(); }
    std::vector<softphones::Window> descendants(softphones::Window p) override { return d_.descendants(p); }
    std::string title(softphones::Window w) override { return d_.title(w); }
    std::string className(softphones::Window w) override { return d_.className(w); }
    int controlId(softphones::Window w) override { return d_.controlId(w); }
    std::string imageName(softphones::Window w) override
    {
        // Calls processImageName for the window on every call instead of going through d_, so each
        // window that reaches the image-name check pays for a fresh lookup.
        return softphones::win::processImageName(static_cast<HWND>(w));
    }
    bool isVisible(softphones::Window w) override { return d_.isVisible(w); }
    bool isIconic(softphones::Window w) override { return d_.isIconic(w); }
    void show(softphones::Window w, softphones::ShowCommand c) override { d_.show(w, c); }
    void setForeground(softphones::Window w) override { d_.setForeground(w); }
    void setActive(softphones::Window w) override { d_.setActive(w); }
    void sendMessage(softphones::Window w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) override
    {
        d_.sendMessage(w, m, wp, lp);
    }
    void setText(softphones::Window w, const std::string& t) override { d_.setText(w, t); }

private:
    // The product's desktop, which receives every call except imageName.
    softphones::win::Win32Desktop d_;
};

// The cycle's closing wait is not part of its cost.
class NoWaitClock final : public platform::Clock {
public:
    // Time comes from the precise clock, so any elapsed time the cycle measures stays real while
    // its sleeps are skipped.
    double nowMs() override { return platform::win::qpcMs(); }
    // Returns at once, so the closing wait of pollerCycle adds nothing to the wall or CPU figures
    // that timed() takes.
    void sleepMs(std::uint32_t) override {}
};

// Sorts a copy; for an even count it takes the upper of the two middle values, e.g. 30 runs give
// element 15 of the sorted copy.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The index is size*9/10, clamped to the last element: 30 runs give index 27, 10 runs give 9, and
// 3 runs give 2.
double percentile90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 9 / 10)];
}

// EnumWindows callback: reads up to 255 characters of the title into a buffer that is then
// discarded, counts the window through the size_t that lParam points to, and returns TRUE so that
// the enumeration goes on.
BOOL CALLBACK readTitle(HWND h, LPARAM p)
{
    char title[256];
    ::GetWindowTextA(h, title, sizeof title);
    ++*reinterpret_cast<size_t*>(p);
    return TRUE;
}

// The platform's own cost: every top-level window and its title.
size_t walkTitles()
{
    // The count is the result; discoveryCycles also uses it to learn how many top-level windows
    // exist before and after the host adds more.
    size_t n = 0;
    ::EnumWindows(readTitle, reinterpret_cast<LPARAM>(&n));
    return n;
}

// Result of timed(): one wall time per measured run, and CPU averaged over those runs.
struct Timing {
    std::vector<double> wallMs;
    double threadCpuMs = 0; // per run
    double serverCpuMs = -1; // per run; negative when not measured
};

template <typename F>
Timing timed(int runs, F&& f)
{
    // The warm-up call runs before any CPU reading starts, so its first-call costs fall outside
    // every figure.
    f(); // warm-up
    const std::string serverPid = sessions::wineserverPid();
    Timing t;
    const double threadStart = sessions::currentThreadCpuSeconds();
    const double serverStart = sessions::linuxCpuSeconds(serverPid);
    // Wall time is taken per run for the median and percentile, while CPU is read only once around
    // the whole loop.
    for (int i = 0; i < runs; ++i) {
        const double start = platform::win::qpcMs();
        f();
        t.wallMs.push_back(platform::win::qpcMs() - start);
    }
    // Averaged over the runs, e.g. 0.3 s of thread CPU over 30 runs gives 10 ms per run.
    t.threadCpuMs = 1000 * (sessions::currentThreadCpuSeconds() - threadStart) / runs;
    // A negative start reading means the wineserver could not be read, and serverCpuMs then keeps
    // its -1.
    if (serverStart >= 0)
        t.serverCpuMs = 1000 * (sessions::linuxCpuSeconds(serverPid) - serverStart) / runs;
    return t;
}

// Runs the two tables: first discovery beside the title walk for three selections, then SJ Phone's
// cycle with image names kept beside read afresh; both Discovery objects share the same
// SoftphoneWindows and poller.
void discoveryCycles()
{
    auto host = SoftphoneStandin::launch(Softphone::Plain, L"plain_windows.exe");
    // The windows are created by this separate host process; without it there is nothing to
    // measure.
    if (!host)
        throw std::runtime_error("the window host did not start");
    softphones::SoftphoneWindows windows(softphones::win::createScanWindowMutex());
    softphones::win::Win32Desktop desktop;
    BenchmarkHost poller;
    softphones::Discovery discovery{desktop, windows, poller};
    NoWaitClock clock;
    // Passed by reference to every pollerCycle call, so whatever a cycle leaves in it carries over
    // to later runs, selections and tables.
    bool ringing = false;

    std::printf("one discovery cycle, beside walking the same windows and reading their titles:\n"
                "wall time median / 90th percentile, and CPU per cycle of the calling thread + the wineserver (ms);\n"
                "ratio of the CPU figures\n");
    std::printf("%8s  %-10s %16s %14s %16s %14s %7s\n", "windows", "selected", "cycle wall", "cycle CPU",
                "titles wall", "titles CPU", "ratio");
    struct Selection {
        const char* name;
        std::int32_t index;
    };
    // These indices are the values passed as the selected softphone; no other index is timed.
    const Selection selections[] = {{"Skype", 0}, {"Net2Phone", 1}, {"SJ Phone", 3}};
    // Targets are totals of top-level windows on the desktop, not counts of windows to add.
    for (const size_t target : {20u, 200u, 1000u}) {
        const size_t present = walkTitles();
        // Only the shortfall is created: with 35 windows present and a target of 200, the host is
        // asked for 165; if more than the target already exist, none are added and the row reports
        // the larger count.
        if (present < target && !host->run("plain " + std::to_string(target - present), 60000))
            throw std::runtime_error("the windows were not created");
        const size_t count = walkTitles();
        // Fewer runs at 1000 windows, since each cycle there walks five times as many windows as
        // at 200.
        const int runs = target >= 1000 ? 10 : 30;
        platform::win::sleepPreciseMs(1000); // the new windows' creation settles
        std::vector<Timing> cycles;
        for (const auto& s : selections) {
            poller.selected = s.index;
            // Every selection is timed against the same set of windows before the title walk, so
            // the rows of one target compare like with like.
            cycles.push_back(timed(runs, [&] { softphones::pollerCycle(discovery, clock, ringing); }));
        }
        const auto titles = timed(runs, [] { walkTitles(); });
        // An unmeasured wineserver (-1) counts as zero in the sums behind the ratio, though the
        // table still prints -1.0 for it.
        const double titlesCpu = titles.threadCpuMs + std::max(0.0, titles.serverCpuMs);
        for (size_t i = 0; i < cycles.size(); ++i) {
            const auto& s = selections[i];
            const auto& cycle = cycles[i];
            const double cycleCpu = cycle.threadCpuMs + std::max(0.0, cycle.serverCpuMs);
            // The ratio is cycle CPU over title-walk CPU and prints as 0.0 when the walk used no
            // measurable CPU.
            std::printf("%8zu  %-10s %7.2f / %6.2f %6.1f + %5.1f %7.2f / %6.2f %6.1f + %5.1f %6.1fx\n", count, s.name,
                        median(cycle.wallMs), percentile90(cycle.wallMs), cycle.threadCpuMs, cycle.serverCpuMs,
                        median(titles.wallMs), percentile90(titles.wallMs), titles.threadCpuMs, titles.serverCpuMs,
                        titlesCpu > 0 ? cycleCpu / titlesCpu : 0.0);
        }
    }

    // The first table's windows are closed, so the second table counts only the titled windows it
    // creates.
    if (!host->run("plain-close", 60000))
        throw std::runtime_error("the windows were not closed");
    UncachedDesktop uncachedDesktop;
    // Shares windows and poller with discovery; only the desktop differs, which isolates the cost
    // of reading image names afresh.
    softphones::Discovery uncached{uncachedDesktop, windows, poller};
    // SJ Phone's index, as in the selections above.
    poller.selected = 3;
    std::printf("\nSJ Phone selected, every window of the window host titled \"Incoming Call\" (each passes the title\n"
                "rules, so its process's image name decides): one cycle with image names kept by process, beside\n"
                "one that reads every image name afresh; wall time median / 90th percentile, CPU as above (ms)\n");
    std::printf("%8s %8s %16s %14s %16s %14s %7s\n", "windows", "titled", "kept wall", "kept CPU", "afresh wall",
                "afresh CPU", "ratio");
    // Tracks how many titled windows already exist, so each step asks only for the difference: 20,
    // then 180, then 800.
    size_t titled = 0;
    for (const size_t target : {20u, 200u, 1000u}) {
        if (!host->run("plain " + std::to_string(target - titled) + " Incoming Call", 60000))
            throw std::runtime_error("the windows were not created");
        titled = target;
        const size_t count = walkTitles();
        platform::win::sleepPreciseMs(1000);
        const auto kept = timed(target >= 1000 ? 10 : 30, [&] { softphones::pollerCycle(discovery, clock, ringing); });
        // Fewer runs than for kept names (3, 5 or 10 against 10, 30 or 30), and the ratio printed
        // below is afresh CPU over kept CPU.
        const auto afresh = timed(target >= 1000 ? 3 : target >= 200 ? 5 : 10,
                                  [&] { softphones::pollerCycle(uncached, clock, ringing); });
        const double keptCpu = kept.threadCpuMs + std::max(0.0, kept.serverCpuMs);
        const double afreshCpu = afresh.threadCpuMs + std::max(0.0, afresh.serverCpuMs);
        std::printf("%8zu %8zu %7.2f / %6.2f %6.1f + %5.1f %7.2f / %6.2f %6.1f + %5.1f %6.1fx\n", count, titled,
                    median(kept.wallMs), percentile90(kept.wallMs), kept.threadCpuMs, kept.serverCpuMs,
                    median(afresh.wallMs), percentile90(afresh.wallMs), afresh.threadCpuMs, afresh.serverCpuMs,
                    keptCpu > 0 ? afreshCpu / keptCpu : 0.0);
    }
    // The result is not checked here; the measurements are already printed.
    host->run("plain-close", 60000);
}

// Two idle phases of the given length: the plain dialog first, then telvane and the dialog
// together, so the dialog's figure in both shows how much the shared Wine environment drifts.
void idleCpu(int seconds)
{
    auto handset = simhandset::HandsetDriver::connect();
    if (!handset)
        throw std::runtime_error("no simulated handset channel");
    auto sjPhone = SoftphoneStandin::launch(Softphone::SjPhone);
    auto plain = SoftphoneStandin::launch(Softphone::Plain);
    if (!sjPhone || !plain)
        throw std::runtime_error("a stand-in did not start");

    std::printf("\nidle CPU over %d s, %% of one core\n", seconds);
    // An empty unixPid on either watched process switches the report line below to GetProcessTimes
    // as the source of CPU.
    const sessions::Watched plainDialog{plain->process(), sessions::unixPidOf("--kind plain")};
    // Phase 1: the plain dialog alone (with SJ Phone's stand-in and Wine's
    // services), once the start-up of both has settled.
    platform::win::sleepPreciseMs(5000);
    const auto phase1 = sessions::measureIdle({plainDialog}, seconds);

    // Phase 2: telvane with SJ Phone selected, found, and the handset plugged in.
    wine_tests::storeSelection(3);
    auto telvane = wine_tests::TelvaneProcess::launch();
    if (!telvane)
        throw std::runtime_error("telvane did not start");
    handset->waitExecuted(handset->plug(), kWaitMs);
    const double deadline = platform::win::qpcMs() + kWaitMs;
    // Polls every 20 ms for up to kWaitMs; a timeout is not an error, and the status printed below
    // shows what was reached.
    while (telvane->statusText() != L"SJ Phone is running" && platform::win::qpcMs() < deadline)
        ::Sleep(20);
    platform::win::sleepPreciseMs(3000); // past the arrival's commands
    const sessions::Watched program{telvane->process(), sessions::unixPidOf("telvane.exe")};
    // The order of this list fixes the indices read next: percent[0] is telvane and percent[1] is
    // the plain dialog.
    const auto phase2 = sessions::measureIdle({program, plainDialog}, seconds);
    const double telvaneIdle = phase2.percent[0];
    const double plainIdle2 = phase2.percent[1];
    std::printf("status during the run: \"%ls\"; CPU read from %s\n", telvane->statusText().c_str(),
                program.unixPid.empty() || plainDialog.unixPid.empty() ? "GetProcessTimes"
                                                                       : "/proc (utime + stime, 10 ms ticks)");

    std::printf("%-44s %10s\n", "", "process");
    std::printf("%-44s %9.3f%%\n", "telvane.exe (SJ Phone selected, handset in)", telvaneIdle);
    if (!phase2.busyThreads.empty())
        std::printf("  its busy threads (Linux thread id and name, in order of creation):%s\n", phase2.busyThreads.c_str());
    std::printf("%-44s %9.3f%%  (%.3f%% in phase 1)\n", "plain Win32 dialog", plainIdle2, phase1.percent[0]);
    // The difference is in percentage points of one core, to be compared with the 0.1 target in
    // the text.
    std::printf("%-44s %9.3f points of one core (target: within 0.1)\n", "telvane minus plain dialog",
                telvaneIdle - plainIdle2);
    if (plainIdle2 > 0)
        std::printf("%-44s %9.1fx\n", "ratio", telvaneIdle / plainIdle2);
    // Only phase 1's figure is checked; a negative value means the wineserver was not measured.
    if (phase1.serverPercent >= 0) {
        std::printf("wineserver: %.3f%% with the plain dialog (and Wine's services), %.3f%% with telvane added;"
                    " telvane's share %.3f%%\n",
                    phase1.serverPercent, phase2.serverPercent, phase2.serverPercent - phase1.serverPercent);
    } else {
        std::printf("wineserver: not measured (set TELVANE_WINESERVER_PID)\n");
    }
    std::printf("(telvane's figure includes the simulated CM_HID.dll's threads, which run in its process)\n");
    // Removed afterwards, so a later telvane run does not start with SJ Phone selected.
    wine_tests::deleteStoredSelection();
}

} // namespace

int main(int argc, char** argv)
{
    // The channel name includes this process's id, so concurrent runs do not share a simulated
    // handset; it is set before anything is connected or launched.
    const std::string channel = "telvane-bench-" + std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableA("TELVANE_SIMHANDSET", channel.c_str());
    // atoi gives 0 for text that is not a number, and the clamp then makes it 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    try {
        discoveryCycles();
        idleCpu(seconds);
        // The idle measurement runs only if both discovery tables finished without throwing.
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
