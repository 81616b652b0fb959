#pragma once
// The softphone poller: every cycle it walks the desktop's top-level windows,
// recognises the selected softphone's main window (and, for Net2Phone and
// SJ Phone, its buttons and incoming-call window), writes the status line and
// rings the handset while an incoming-call window shows.

#include <softphones/core/softphone_platform.h>
#include <softphones/core/softphone_window_state.h>

#include <platform/clock.h>

#include <cstdint>
#include <string>

namespace softphones {

// What the poller needs of the main window.
class PollerHost : public Handset {
public:
    // Read afresh for every window: a change takes effect inside a running enumeration.
    virtual std::int32_t selectedSoftphone() = 0;
    virtual void setStatusLine(const std::string& text) = 0;
    // Skype's number field among the children of its main window.
    virtual void searchSkypeNumberField(Window skypeMainWindow) = 0;
};

struct Discovery {
    WindowSystem& windows;
    SoftphoneWindows& state;
    PollerHost& host;
};

// Applies the selected softphone's rules to one top-level window.
void discoverWindow(Discovery& d, Window window);

// Child-window routines, run over every descendant of one found window.
void collectNet2PhoneControls(WindowSystem& w, SoftphoneWindowState& s, Window child);
void inspectNet2PhoneCallWindow(WindowSystem& w, SoftphoneWindowState& s, Window child);
void collectSjPhoneControls(WindowSystem& w, SoftphoneWindowState& s, Window child);
void findSjPhoneAcceptButton(WindowSystem& w, SoftphoneWindowState& s, Window child);

constexpr std::uint32_t kPollerCycleMs = 2000;
constexpr std::uint32_t kSkypeCycleMs = 1000;

// One cycle of the poller, its closing wait included. pollerRinging is the
// main window's record of whether the poller has the ringer on. Never throws.
void pollerCycle(Discovery& d, platform::Clock& clock, bool& pollerRinging);

} // namespace softphones
