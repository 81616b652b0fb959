#pragma once
// The program's main window: every handset event, ring request, Skype
// notification and tray click reaches it, and it routes each one.

#include <app/win/main_window_host.h>
#include <app/win/tray_dialog.h>

#include <app/core/ring_requests.h>
#include <app/core/softphone_selection.h>

#include <platform/win/handles.h>
#include <softphones/core/softphone_window_state.h>

#include <atomic>

namespace app::win {

class PhoneDriverDialog final : public TrayDialog {
public:
    PhoneDriverDialog();

    // The selection as the poller and other threads read it.
    SoftphoneIndex selectedSoftphone() const { return selectedSoftphone_.load(std::memory_order_relaxed); }

private:
    // TrayDialog's dialog operations, in their slot order.
    void bindControls() override;
    void defaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) override;
    void initDialog() override;

    // The window's own handlers; every other message goes to defaultProcessing.
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    void registerMessages();
    void createSoftphoneCombo();
    void restoreSelection();
    void apply(const SelectionChange& change);
    void onCommand(WPARAM wParam);
    void onTimer(UINT_PTR id);
    void onPaintMinimized();
    void close();
    SelectionState selection() const;

    struct Messages {
        UINT onBuzzer = 0, offBuzzer = 0, keyUp = 0, keyDown = 0, added = 0, removed = 0, changed = 0;
        UINT ringOn = 0, ringOff = 0, skypeReceive = 0, skypeConnect = 0;
    };

    HICON icon_;
    bool pollerRinging_ = false;
    HWND softphoneCombo_ = nullptr;
    std::atomic<SoftphoneIndex> selectedSoftphone_{kSkype};
    HWND statusLine_ = nullptr;
    HWND markerLabel_ = nullptr;
    platform::win::UniqueHandle pollerThread_;

    platform::win::UniqueHandle skypeConnectMutex_;
    // The scan-window mutex with the softphone windows it guards.
    softphones::SoftphoneWindows softphoneWindows_;
    MainWindowHost host_;
    Messages messages_;
    RingRequests ring_;
};

// The instance lock, created or opened by every copy before its window exists.
HANDLE instanceLock();

} // namespace app::win
