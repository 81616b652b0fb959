#pragma once
// The softphone poller's thread: window discovery every two seconds (one for
// Skype), the status line, and the ringer for incoming-call windows.

#include <softphones/core/softphone_window_state.h>

#include <platform/win/handles.h>

#include <windows.h>

#include <cstdint>
#include <functional>

namespace softphones::win {

struct PollerWindow {
    HWND mainWindow;                            // passed to Skype's number-field search
    HWND statusLine;                            // the status text control
    std::function<std::int32_t()> selectedSoftphone; // read from the poller's thread
};

// Never returns. The objects referred to live until the process ends.
[[noreturn]] void softphonePoller(const PollerWindow& window, SoftphoneWindows& windows, bool& pollerRinging);

// Starts softphonePoller on a worker thread of below-normal priority.
platform::win::UniqueHandle startSoftphonePoller(PollerWindow window, SoftphoneWindows& windows, bool& pollerRinging);

} // namespace softphones::win
