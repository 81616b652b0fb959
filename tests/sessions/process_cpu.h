#pragma once
// CPU time of Wine processes and their threads, read from Linux's /proc through
// Wine's view of the root directory (Wine's GetProcessTimes gives other
// processes' times as zero), and an idle-CPU measurement shared by the
// benchmarks.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace sessions {

// utime + stime of a Linux process or thread ("pid" or "pid\task\tid");
// negative when it cannot be read.
double linuxCpuSeconds(const std::string& pid);

// The wineserver named by TELVANE_WINESERVER_PID (set by scripts/benchmark.sh);
// empty when not set.
std::string wineserverPid();

// The Linux process of a Wine process of this prefix whose command line
// contains `needle`; empty when none.
std::string unixPidOf(const std::string& needle);

// utime + stime of each thread of a Linux process, by thread id.
std::vector<std::pair<std::string, double>> threadCpuSeconds(const std::string& pid);

// CPU seconds of a Wine process: from /proc when its Linux process is known,
// else from GetProcessTimes.
double processCpuSeconds(HANDLE process, const std::string& unixPid);

// CPU seconds of the calling thread.
double currentThreadCpuSeconds();

// One idle phase: the CPU of the watched processes, the busy threads of the
// first one, and the wineserver, over `seconds` of wall time; % of one core.
struct Watched {
    HANDLE process;
    std::string unixPid;
};
struct IdleFigures {
    std::vector<double> percent;  // per watched process
    double serverPercent = -1;    // negative when not measured
    std::string busyThreads;      // " tid (name): x.xxx%" for each thread of the first process that used any
};
IdleFigures measureIdle(const std::vector<Watched>& watched, int seconds);

} // namespace sessions
