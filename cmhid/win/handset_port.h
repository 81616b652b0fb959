#pragma once
// One open CM108 HID interface: output reports and GET_REPORT for the
// chip-access logic, and the one overlapped read kept pending for input reports.

#include <cmhid/win/hid_devices.h>

#include <cmhid/core/chip_session.h>

#include <platform/win/handles.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

namespace cmhid::win {

// Bounds of one control transfer (SET_REPORT or GET_REPORT).
constexpr DWORD kTransferTimeoutMs = 250;

class HandsetPort final : public ChipPort {
public:
    // nullptr when the interface is not usable: no read/write open, or reports
    // shorter than the chip's. goneEvent is set once the device is found gone.
    static std::unique_ptr<HandsetPort> open(const std::wstring& path, HANDLE goneEvent);
    ~HandsetPort() override;
    HandsetPort(const HandsetPort&) = delete;
    HandsetPort& operator=(const HandsetPort&) = delete;

    // One at a time (the session's I/O lock), from any thread.
    bool send(const Payload& report) override;
    std::optional<Payload> fetch() override;

    // The pending read, driven by one thread only.
    bool startRead(); // false: the device failed
    HANDLE readEvent() const { return readEvent_.get(); }
    enum class ReadOutcome { Report, Nothing, Failed };
    ReadOutcome finishRead(Payload& report);

    // Unplugged while open (error 1167): every transfer fails from now on.
    bool gone() const { return gone_.load(); }
    const std::wstring& path() const { return path_; }
    const HidCaps& caps() const { return caps_; }

private:
    HandsetPort(std::wstring path, platform::win::UniqueFile file, const HidCaps& caps, HANDLE goneEvent);
    bool completeControl(DWORD& transferred);
    void noteError(DWORD error);

    std::wstring path_;
    platform::win::UniqueFile file_;
    HidCaps caps_;
    HANDLE goneEvent_;
    std::atomic<bool> gone_{false};

    platform::win::UniqueHandle controlEvent_;
    OVERLAPPED controlOv_{};
    std::vector<BYTE> controlBuffer_;

    // The read's buffer and OVERLAPPED live until the read has been collected.
    platform::win::UniqueHandle readEvent_;
    OVERLAPPED readOv_{};
    std::vector<BYTE> readBuffer_;
    bool readPending_ = false;
};

} // namespace cmhid::win
