/*
 * Reads CPU time of Linux processes and threads through Wine's Z: view of /proc, finds the Linux
 * pid of a Wine process of the same prefix by its command line, and falls back to the Win32
 * process and thread times. measureIdle ties these together. It samples the first watched
 * process's threads, each watched process and the wineserver, sleeps through the window, then
 * samples again. Each difference becomes a percentage of one core over the measured wall time.
 */
#include "process_cpu.h"

#include <platform/win/precise_clock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sessions {

namespace {

// FILETIME counts 100 ns units, so the joined 64-bit value divided by 1e7 is seconds: 25,000,000
// units give 2.5 s.
double seconds(const FILETIME& f)
{
    return static_cast<double>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
}

} // namespace

double linuxCpuSeconds(const std::string& pid)
{
    if (pid.empty())
        return -1;
    std::ifstream in("Z:\\proc\\" + pid + "\\stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces or ')', so the last ')' ends it and the fields start
    // two characters later, after ") "; an unreadable file leaves the text empty and returns -1
    // here.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Counting starts at 3 because the state after the name is field 3; utime and stime are fields
    // 14 and 15, in clock ticks.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::atof(field.c_str());
        if (i == 15) {
            stime = std::atof(field.c_str());
            break;
        }
    }
    return (utime + stime) / 100.0; // USER_HZ
}

std::string wineserverPid()
{
    const char* pid = std::getenv("TELVANE_WINESERVER_PID");
    return pid ? pid : "";
}

std::string unixPidOf(const std::string& needle)
{
    char prefix[MAX_PATH] = {};
    ::GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    const std::string ownPrefix = std::string("WINEPREFIX=") + prefix;
    // NUL separators become newlines and a newline is put in front, so every entry, the first
    // included, can be matched as "\n" + entry + "\n".
    auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(text.begin(), text.end(), '\0', '\n');
        return "\n" + text;
    };
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    std::string pid;
    do {
        const std::string name = found.cFileName;
        // Only all-digit names under /proc are processes; the rest are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string command = contents("Z:\\proc\\" + name + "\\cmdline");
        std::replace(command.begin(), command.end(), '\n', ' ');
        if (command.find(needle) == std::string::npos)
            continue;
        // With WINEPREFIX set, a candidate must carry the same WINEPREFIX in its environment,
        // which keeps out processes of other prefixes; the first match wins.
        if (*prefix && contents("Z:\\proc\\" + name + "\\environ").find("\n" + ownPrefix + "\n") == std::string::npos)
            continue;
        pid = name;
        break;
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return pid;
}

std::vector<std::pair<std::string, double>> threadCpuSeconds(const std::string& pid)
{
    std::vector<std::pair<std::string, double>> out;
    if (pid.empty())
        return out;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(("Z:\\proc\\" + pid + "\\task\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return out;
    do {
        const std::string tid = found.cFileName;
        // This skips "." and ".."; a thread that ends between the listing and the read gets -1.
        if (tid.find_first_not_of("0123456789") == std::string::npos)
            out.emplace_back(tid, linuxCpuSeconds(pid + "\\task\\" + tid));
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return out;
}

double processCpuSeconds(HANDLE process, const std::string& unixPid)
{
    // A known Linux pid takes precedence, and a failing GetProcessTimes gives 0 rather than a
    // negative value.
    if (!unixPid.empty())
        return linuxCpuSeconds(unixPid);
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return seconds(kernel) + seconds(user);
}

double currentThreadCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    return seconds(kernel) + seconds(user);
}

IdleFigures measureIdle(const std::vector<Watched>& watched, int seconds)
{
    const std::string server = wineserverPid();
    const auto threadsStart =
        watched.empty() ? std::vector<std::pair<std::string, double>>{} : threadCpuSeconds(watched[0].unixPid);
    std::vector<double> start;
    for (const auto& w : watched)
        start.push_back(processCpuSeconds(w.process, w.unixPid));
    const double serverStart = linuxCpuSeconds(server);
    const double wallStart = platform::win::qpcMs();
    platform::win::sleepPreciseMs(static_cast<std::uint32_t>(seconds) * 1000);
    // The measured wall time, not the requested seconds, is the divisor: 0.05 CPU seconds over a
    // sleep that took 10.02 s give 0.499%.
    const double wall = (platform::win::qpcMs() - wallStart) / 1000;

    IdleFigures f;
    for (size_t i = 0; i < watched.size(); ++i)
        f.percent.push_back(100 * (processCpuSeconds(watched[i].process, watched[i].unixPid) - start[i]) / wall);
    if (serverStart >= 0)
        f.serverPercent = 100 * (linuxCpuSeconds(server) - serverStart) / wall;
    if (!watched.empty()) {
        for (const auto& [tid, cpu] : threadCpuSeconds(watched[0].unixPid)) {
            for (const auto& [startTid, startCpu] : threadsStart) {
                char one[96];
                // Only threads present in both samples whose time grew are listed, so one started
                // during the window is left out.
                if (startTid == tid && cpu > startCpu) {
                    std::ifstream comm("Z:\\proc\\" + watched[0].unixPid + "\\task\\" + tid + "\\comm");
                    std::string name;
                    std::getline(comm, name);
                    std::snprintf(one, sizeof one, " %s (%s): %.3f%%", tid.c_str(), name.c_str(),
                                  100 * (cpu - startCpu) / wall);
                    f.busyThreads += one;
                }
            }
        }
    }
    return f;
}

} // namespace sessions
