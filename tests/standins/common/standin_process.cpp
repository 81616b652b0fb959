#include "standin_process.h"

#include <platform/win/precise_clock.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace standins {

namespace {

std::string uniqueChannelName(const std::string& prefix)
{
    // Process id plus a per-process counter gives distinct names, e.g.
    // "telvane-skype-standin-1234-1" then "-1234-2"; the atomic keeps concurrent launches apart.
    static std::atomic<unsigned> counter{0};
    return prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

// The channel's lock is held for microseconds; one that stays taken past its
// wait means a hung stand-in, which the driver's caller hears of as an error.
template <typename F>
auto underLock(Channel& channel, F&& f)
{
    // Turns a lock that stayed taken into std::runtime_error, so the constructor, launch, queue
    // and the record readers can throw.
    auto result = channel.locked(std::forward<F>(f));
    if (!result)
        throw std::runtime_error("a stand-in's channel stayed locked");
    return *result;
}

platform::win::UniqueHandle killOnCloseJob()
{
    platform::win::UniqueHandle job(::CreateJobObjectA(nullptr, nullptr));
    if (!job)
        return {};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // With this limit, closing the last job handle ends every process still in the job; any
    // failure returns an empty handle.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return {};
    return job;
}

} // namespace

std::wstring besideThisProgram(const std::wstring& fileName)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        // n equal to the buffer size means the path was cut, so the buffer doubles (260, 520, ...)
        // and the call repeats.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    // With no separator the result is fileName alone; a failed lookup returns empty, which launch
    // refuses.
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + fileName;
}

StandinProcess::StandinProcess(std::string name, Channel channel) : name_(std::move(name)), channel_(std::move(channel))
{
    // Example: 10,000,000 ticks per second gives 10,000 ticks per ms, the divisor records uses.
    ticksPerMs_ = static_cast<double>(underLock(channel_, [](SharedBlock& b) { return b.ticksPerSecond; })) / 1000.0;
}

std::unique_ptr<StandinProcess> StandinProcess::launch(const std::wstring& exe, const std::string& channelPrefix,
                                                       const std::wstring& arguments, DWORD timeoutMs)
{
    const std::string name = uniqueChannelName(channelPrefix);
    // The channel's objects exist before the child starts, so the child opens the same block and
    // events by name.
    auto channel = Channel::open(name);
    if (!channel || exe.empty())
        return nullptr;
    std::unique_ptr<StandinProcess> p(new StandinProcess(name, std::move(*channel)));
    p->job_ = killOnCloseJob();
    if (!p->job_)
        return nullptr;

    std::wstring commandLine = L"\"" + exe + L"\" --channel " + std::wstring(name.begin(), name.end());
    if (!arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Created suspended so it is already in the kill-on-close job before it runs any code.
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                          nullptr, &startup, &info))
        return nullptr;
    p->process_.reset(info.hProcess);
    p->processId_ = info.dwProcessId;
    platform::win::UniqueHandle thread(info.hThread);
    if (!::AssignProcessToJobObject(p->job_.get(), info.hProcess)) {
        ::TerminateProcess(info.hProcess, 1);
        return nullptr;
    }
    ::ResumeThread(thread.get());

    const HANDLE waits[] = {p->channel_.readyEvent(), p->process_.get()};
    // Only the ready event, index 0, counts as success; the child exiting first, a timeout or a
    // failed wait returns null, and p's destructor then runs end.
    if (::WaitForMultipleObjects(2, waits, FALSE, timeoutMs) != WAIT_OBJECT_0)
        return nullptr; // the job ends it
    p->mainWindow_ = reinterpret_cast<HWND>(
        static_cast<std::uintptr_t>(underLock(p->channel_, [](SharedBlock& b) { return b.mainWindow; })));
    return p;
}

StandinProcess::~StandinProcess() { end(); }

std::uint32_t StandinProcess::queue(const std::string& line, std::uint64_t& from)
{
    // A 479-character line plus its NUL fits a slot; 480 characters are refused.
    if (line.size() >= kLineCapacity)
        return 0;
    const std::uint32_t seq = underLock(channel_, [&](SharedBlock& b) -> std::uint32_t {
        // Unsigned subtraction keeps the fill count right after the counters wrap.
        if (b.scriptTail - b.scriptHead >= kScriptCapacity)
            return 0; // queue full: the line is refused
        // Read under the same lock that queues the line, so this line's script record has an index
        // at or above from.
        from = b.records.count;
        ScriptLine& slot = b.script[b.scriptTail % kScriptCapacity];
        slot.seq = ++b.nextSeq;
        std::memcpy(slot.text, line.c_str(), line.size() + 1);
        ++b.scriptTail;
        return slot.seq;
    });
    if (seq != 0)
        ::SetEvent(channel_.commandEvent());
    return seq;
}

bool StandinProcess::waitDone(std::uint32_t seq, std::uint64_t from, DWORD timeoutMs)
{
    const auto done = waitRecord(
        from, [&](const RawEntry& e) { return e.kind == kScriptRecord && e.value == seq; }, timeoutMs);
    return done && done->result == 1;
}

bool StandinProcess::run(const std::string& line, DWORD timeoutMs)
{
    std::uint64_t from = 0;
    const std::uint32_t seq = queue(line, from);
    return seq != 0 && waitDone(seq, from, timeoutMs);
}

std::uint64_t StandinProcess::recordCount()
{
    return underLock(channel_, [](SharedBlock& b) { return b.records.count; });
}

std::vector<RawEntry> StandinProcess::records(std::uint64_t from)
{
    const auto records = underLock(channel_, [&](SharedBlock& b) { return b.records.since(from); });
    std::vector<RawEntry> out;
    out.reserve(records.size());
    for (const auto& [index, r] : records) {
        RawEntry e;
        e.index = index;
        e.kind = r.kind;
        e.ms = static_cast<double>(r.ticks) / ticksPerMs_;
        e.flags = r.flags;
        e.window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(r.window));
        e.value = r.value;
        e.result = r.result;
        e.size = r.size;
        // Clamping textLength keeps a bad length in the block from reading past text; this
        // conversion runs after the lock, on the copy since returned.
        e.bytes.assign(r.text, r.textLength < kTextCapacity ? r.textLength : kTextCapacity);
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<RawEntry> StandinProcess::waitRecord(std::uint64_t from,
                                                   const std::function<bool(const RawEntry&)>& match, DWORD timeoutMs)
{
    platform::win::PreciseClock clock;
    return platform::waitRecord([this](std::uint64_t at) { return records(at); }, from, match, timeoutMs, clock, 2);
}

bool StandinProcess::end(DWORD timeoutMs)
{
    // After the first call process_ is empty, so the destructor's call and any repeats return true
    // at once.
    if (!process_)
        return true;
    if (mainWindow_)
        ::PostMessageA(mainWindow_, WM_CLOSE, 0, 0);
    const bool ended = ::WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0;
    if (!ended)
        ::TerminateProcess(process_.get(), 1);
    process_.reset();
    // Closing the job ends any process left in it.
    job_.reset(); // whatever is left of it goes with the job
    mainWindow_ = nullptr;
    return ended;
}

} // namespace standins
