#pragma once
// The driving side of a stand-in: starts the stand-in's program as a child that
// cannot outlive the driver, queues script lines and reads back its records.

#include "record_channel.h"

#include <platform/win/handles.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standins {

constexpr DWORD kDriverWaitMs = 5000;

struct RawEntry {
    std::uint64_t index = 0;
    std::uint32_t kind = 0;
    double ms = 0; // performance counter, milliseconds
    std::uint32_t flags = 0;
    HWND window = nullptr;
    std::uint64_t value = 0;
    std::int64_t result = 0;
    std::uint32_t size = 0;
    std::string bytes; // as carried
};

// The path of a file in the directory of the calling program.
std::wstring besideThisProgram(const std::wstring& fileName);

class StandinProcess {
public:
    // Starts exe with "--channel <fresh name>" and the further arguments, in a
    // job that ends it when the driver goes, and waits until it has announced its
    // main window. Null on failure.
    static std::unique_ptr<StandinProcess> launch(const std::wstring& exe, const std::string& channelPrefix,
                                                  const std::wstring& arguments, DWORD timeoutMs);
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    HWND mainWindow() const { return mainWindow_; }
    DWORD processId() const { return processId_; }
    HANDLE process() const { return process_.get(); }
    const std::string& channelName() const { return name_; }

    // One script line, carried out on the stand-in's window thread. True once
    // it is done and was accepted.
    bool run(const std::string& line, DWORD timeoutMs = kDriverWaitMs);
    // The same in two steps: queue returns the line's sequence number (0 when
    // refused) and the record count before it; waitDone waits for it to be done.
    std::uint32_t queue(const std::string& line, std::uint64_t& from);
    bool waitDone(std::uint32_t seq, std::uint64_t from, DWORD timeoutMs = kDriverWaitMs);

    std::uint64_t recordCount();
    std::vector<RawEntry> records(std::uint64_t from = 0);
    // The first record at index >= from that matches, within the timeout.
    std::optional<RawEntry> waitRecord(std::uint64_t from, const std::function<bool(const RawEntry&)>& match,
                                       DWORD timeoutMs = kDriverWaitMs);

    // WM_CLOSE to the main window, a bounded wait, then TerminateProcess. True
    // when it ended by itself.
    bool end(DWORD timeoutMs = kDriverWaitMs);

private:
    StandinProcess(std::string name, Channel channel);

    std::string name_;
    Channel channel_;
    double ticksPerMs_ = 1;
    platform::win::UniqueHandle job_;
    platform::win::UniqueHandle process_;
    DWORD processId_ = 0;
    HWND mainWindow_ = nullptr;
};

} // namespace standins
