// CM_HID.dll over the Windows HID API: the build that drives a real CM108.
//
// A thread of the library's own owns a message-only window registered for HID
// interface notifications, the open handset and its one pending read. Every
// notification is raised from that thread. Device changes of any kind, from
// the window or from HandleUsbDeviceChange, only ask that thread to look
// again: what is present is decided by enumerating, never by trusting lParam.

#define CMHID_BUILDING
#include <cmhid/cm_hid.h>

#include <cmhid/win/handset_port.h>
#include <cmhid/win/hid_devices.h>
#include <cmhid/win/win_locks.h>

#include <cmhid/core/chip_session.h>
#include <cmhid/core/presence.h>

#include <platform/win/precise_clock.h>
#include <platform/win/thread.h>

#include <cmhid/win/hid_api.h>

#include <dbt.h>

#include <array>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace cmhid::win {
namespace {

class HandsetAccess;

class QueuedSink final : public NoticeSink {
public:
    explicit QueuedSink(HANDLE wake) : wake_(wake) {}
    void notify(Notice notice, std::uint32_t wParam) override
    {
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            queue_.emplace_back(notice, wParam);
        }
        ::SetEvent(wake_);
    }
    std::deque<std::pair<Notice, std::uint32_t>> take()
    {
        std::lock_guard<platform::win::SrwMutex> guard(lock_);
        return std::exchange(queue_, {});
    }

private:
    HANDLE wake_;
    platform::win::SrwMutex lock_;
    std::deque<std::pair<Notice, std::uint32_t>> queue_;
};

class HandsetAccess {
public:
    static HandsetAccess& instance()
    {
        static HandsetAccess access;
        return access;
    }

    int start(CmHidNotify notify, const std::array<UINT, kNoticeCount>& messages, USHORT vendor, USHORT product)
    {
        if (!wake_)
            return 0;
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            notify_ = notify;
            messages_ = messages;
            vendor_ = vendor;
            product_ = product;
            if (!thread_) {
                // The thread lives as long as the process, so its code must too,
                // whatever FreeLibrary a host calls.
                HMODULE self = nullptr;
                ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                     reinterpret_cast<LPCWSTR>(&HandsetAccess::windowProc), &self);
                thread_ = platform::win::startThread([this] { run(); });
            }
            if (!thread_)
                return 0;
        }
        requestRescan();
        return 1;
    }

    void requestRescan()
    {
        rescanWanted_ = true;
        if (wake_)
            ::SetEvent(wake_.get());
    }

    int setGpio(BYTE levels, BYTE selection) { return session_.setGpio(levels, selection) ? 1 : 0; }

    int readEeprom(int address, USHORT* value)
    {
        if (!value)
            return 0;
        std::uint16_t word = 0;
        if (!session_.readWord(address, word))
            return 0;
        *value = word;
        return 1;
    }

    void writeEeprom(int address, USHORT value) { session_.writeWord(address, value); }

private:
    HandsetAccess()
        : wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          sink_(wake_.get()),
          session_(clock_, sink_, ioLock_, stateLock_)
    {
    }

    // On the device thread. A device change is served before the message is
    // answered, so a sender knows that the rescan is over when it returns.
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_DEVICECHANGE) {
            HandsetAccess& self = instance();
            self.rescanWanted_ = true;
            self.service();
            return TRUE;
        }
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    platform::win::UniqueWindow createWindow()
    {
        HMODULE self = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(&HandsetAccess::windowProc), &self);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &HandsetAccess::windowProc;
        wc.hInstance = self;
        wc.lpszClassName = L"CmHidDeviceWatch";
        ::RegisterClassExW(&wc);
        return platform::win::UniqueWindow(
            ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, self, nullptr));
    }

    void run()
    {
        const platform::win::UniqueWindow window = createWindow();
        HDEVNOTIFY registration = nullptr;
        if (window) {
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof(filter);
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            ::HidD_GetHidGuid(&filter.dbcc_classguid);
            registration = ::RegisterDeviceNotificationW(window.get(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
        // The registration lasts as long as the thread, which lasts as long as the process.
        (void)registration;

        for (;;) {
            HANDLE handles[2] = {wake_.get(), nullptr};
            DWORD count = 1;
            if (port_)
                handles[count++] = port_->readEvent();
            DWORD timeout = INFINITE;
            if (rescanAtMs_) {
                const double left = *rescanAtMs_ - clock_.nowMs();
                timeout = left > 0 ? static_cast<DWORD>(std::ceil(left)) : 0;
            }
            const DWORD woke = ::MsgWaitForMultipleObjects(count, handles, FALSE, timeout, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0 + count) {
                MSG msg;
                while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                }
            } else if (count == 2 && woke == WAIT_OBJECT_0 + 1) {
                readInput();
            } else if (woke == WAIT_TIMEOUT) {
                rescanAtMs_.reset();
                rescanWanted_ = true;
            }
            service();
        }
    }

    void service()
    {
        // Unplugged, or failing as if it were (a stalled transfer) while still
        // attached: closed, and looked for again after a pause.
        if (port_ && port_->gone())
            closeForError();
        if (rescanWanted_.exchange(false))
            rescan();
        deliver();
    }

    void readInput()
    {
        Payload report;
        switch (port_->finishRead(report)) {
        case HandsetPort::ReadOutcome::Report:
            session_.input(report);
            break;
        case HandsetPort::ReadOutcome::Nothing:
            break;
        case HandsetPort::ReadOutcome::Failed:
            // The handle is of no further use; if the device is still there,
            // a later rescan opens it afresh.
            closeForError();
            return;
        }
        if (!port_->startRead())
            closeForError();
    }

    void rescan()
    {
        USHORT vendor = 0, product = 0;
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            vendor = vendor_;
            product = product_;
        }
        std::vector<FoundInterface> found;
        for (const auto& d : findHidDevices(vendor, product))
            found.push_back({d.path, d.caps && d.caps->inputLength >= kBufferBytes &&
                                         d.caps->outputLength >= kBufferBytes && d.access == Access::ReadWrite});
        ScanDecision decision = presence_.afterScan(found, clock_.nowMs());
        if (decision.closeOpen) {
            closeDevice();
            presence_.closed();
            decision = presence_.afterScan(found, clock_.nowMs()); // another handset may still be there
        }
        if (presence_.isOpen())
            return;
        rescanAtMs_.reset();
        std::unique_ptr<HandsetPort> port;
        std::optional<std::wstring> opened;
        for (const auto& path : decision.tryToOpen)
            if ((port = HandsetPort::open(path, wake_.get()))) {
                opened = path;
                break;
            }
        if (const auto wait = presence_.afterOpen(decision, opened, clock_.nowMs()))
            rescanAtMs_ = clock_.nowMs() + *wait;
        if (port)
            openDevice(std::move(port));
    }

    void openDevice(std::unique_ptr<HandsetPort> port)
    {
        port_ = std::move(port);
        session_.opened(*port_);
        if (!port_->startRead())
            closeForError();
    }

    // Cancels and collects the pending read, closes the handle, reports the removal.
    void closeDevice()
    {
        session_.closed(); // waits for a transaction under way to finish with the port
        port_.reset();
    }

    // Closed for an error: the device may still be attached, so it is looked
    // for again, after a pause that grows while it keeps failing.
    void closeForError()
    {
        closeDevice();
        rescanAtMs_ = clock_.nowMs() + presence_.failed(clock_.nowMs());
    }

    void deliver()
    {
        auto notes = sink_.take();
        if (notes.empty())
            return;
        CmHidNotify notify = nullptr;
        std::array<UINT, kNoticeCount> messages{};
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            notify = notify_;
            messages = messages_;
        }
        if (!notify)
            return;
        for (const auto& [notice, wParam] : notes)
            notify(messages[static_cast<std::size_t>(notice)], wParam, 0);
    }

    platform::win::UniqueHandle wake_;
    platform::win::PreciseClock clock_;
    SrwLock ioLock_, stateLock_;
    QueuedSink sink_;
    ChipSession session_;

    platform::win::SrwMutex lock_; // guards the callback, the messages, the IDs and the thread handle
    CmHidNotify notify_ = nullptr;
    std::array<UINT, kNoticeCount> messages_{};
    USHORT vendor_ = 0, product_ = 0;
    platform::win::UniqueHandle thread_;

    std::atomic<bool> rescanWanted_{false};
    // The device thread's own.
    std::unique_ptr<HandsetPort> port_;
    Presence presence_;
    std::optional<double> rescanAtMs_; // on the clock_

};

} // namespace
} // namespace cmhid::win

using cmhid::win::HandsetAccess;

extern "C" {

int WINAPI StartDeviceDetectionProc(CmHidNotify notify, UINT devAdded, UINT devRemoved, UINT keyDown, UINT keyUp,
                                    UINT volumeDown, UINT volumeUp, UINT playbackMute, UINT recordMute, UINT gpio,
                                    USHORT vendorId, USHORT productId)
{
    try {
        return HandsetAccess::instance().start(
            notify, {devAdded, devRemoved, keyDown, keyUp, volumeDown, volumeUp, playbackMute, recordMute, gpio},
            vendorId, productId);
    } catch (...) {
        return 0;
    }
}

void WINAPI HandleUsbDeviceChange(WPARAM wParam, LPARAM)
{
    // Arrival, removal and "something changed" all mean: look again. lParam
    // may come from any program and is not read.
    try {
        if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE || wParam == DBT_DEVNODES_CHANGED)
            HandsetAccess::instance().requestRescan();
    } catch (...) {
    }
}

int WINAPI SetGPIOState(BYTE levels, BYTE selection)
{
    try {
        return HandsetAccess::instance().setGpio(levels, selection);
    } catch (...) {
        return 0;
    }
}

int WINAPI ReadEEPROM(int address, USHORT* value)
{
    try {
        return HandsetAccess::instance().readEeprom(address, value);
    } catch (...) {
        return 0;
    }
}

void WINAPI WriteEEPROM(int address, USHORT value)
{
    try {
        HandsetAccess::instance().writeEeprom(address, value);
    } catch (...) {
    }
}

} // extern "C"
