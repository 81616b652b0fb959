/*
 * Carries out the operations that the key routing, the ring burst and the Skype logic ask of the
 * main window. It forwards them to the handset library, the window timers, the mixer and the
 * softphone scan state. Handset and Skype events enter through the public entry points and pass
 * into the core functions with this object as their host. Scan-window holds are stacked, so nested
 * key handling releases them in reverse order, and the adapters act only on the innermost hold.
 */
#include <app/win/main_window_host.h>

#include <skype/core/skype_keys.h>
#include <skype/core/skype_notifications.h>

#include <quorvex/quorvex.h>
#include <skype/win/skype_audio_device.h>
#include <skype/win/skype_link.h>
#include <skype/win/skype_number_field.h>
#include <softphones/core/softphone_adapters.h>
#include <volume/win/winmm_mixer.h>

namespace app::win {

void MainWindowHost::bind(HWND window, HWND statusLine)
{
    window_ = window;
    statusLine_ = statusLine;
}

void MainWindowHost::handsetKey(KeyDirection direction, int libraryCode, SoftphoneIndex selected)
{
    // The routing result is discarded, so a dropped key leaves no trace here.
    routeKey(*this, clock_, direction, libraryCode, selected);
}

void MainWindowHost::handsetArrived()
{
    // The ringer goes off first. The mixer lookup follows, and hasMixerDevice and the volume calls
    // depend on it.
    turnOnBuzzer(0);
    mixerDevice_ = volume::findHandsetMixerDevice();
    flashLedPattern(1);
    selectAudioDevice();
}

void MainWindowHost::skypeConnected() { skype::onConnectFinish(call_, *this); }

void MainWindowHost::skypeLine(const std::string& text, SoftphoneIndex selected)
{
    skype::onNotification(text, selected, call_, process_, *this);
}

bool MainWindowHost::skypeTimer(int id, SoftphoneIndex selected)
{
    // Timers not owned by the Skype logic return false so that the caller can tell them apart.
    switch (id) {
    case skype::kDownHoldTimer: skype::onDownHoldTimer(keys_, *this); return true;
    case skype::kKeepAliveTimer: skype::onKeepAliveTimer(selected, call_, process_, *this); return true;
    case skype::kHashTimer: skype::onHashTimer(keys_, process_.activeCalls, *this); return true;
    default: return false;
    }
}

// --- every core's ----------------------------------------------------------

void MainWindowHost::turnOnBuzzer(int on) { TurnOnBuzzer(on); }
void MainWindowHost::flashLedPattern(int pattern) { FlashLEDPattern(pattern); }

void MainWindowHost::startTimer(int id, std::uint32_t periodMs)
{
    ::SetTimer(window_, static_cast<UINT_PTR>(id), periodMs, nullptr);
}

void MainWindowHost::stopTimer(int id) { ::KillTimer(window_, static_cast<UINT_PTR>(id)); }

void MainWindowHost::setStatusLine(const std::string& text) { ::SetWindowTextA(statusLine_, text.c_str()); }

// --- key routing -----------------------------------------------------------

bool MainWindowHost::acquireScanWindow(std::uint32_t timeoutMs)
{
    // Only a successful lock is pushed. releaseScanWindow pops nothing when the stack is empty.
    auto access = softphoneWindows_.lock(timeoutMs);
    if (!access)
        return false;
    // Pushing rather than replacing keeps an outer hold alive while a nested key handler takes its
    // own.
    scanWindowHeld_.push_back(std::move(access));
    return true;
}

void MainWindowHost::releaseScanWindow()
{
    if (!scanWindowHeld_.empty())
        scanWindowHeld_.pop_back();
}

// Gathers the flags from two state objects: ringing and outgoing from the window's call state, and
// in-call from the process state.
SkypeCallFlags MainWindowHost::skypeCallFlags() { return {call_.incomingRinging, process_.inCall, call_.outgoingCall}; }

WindowHandle MainWindowHost::targetWindow() { return softphoneWindows_.targetWindow(); }

void MainWindowHost::skypeKey(int code, bool pressed, const SkypeCallFlags& flags)
{
    skype::onKey(code, pressed, flags.incomingRinging, flags.inCall, flags.outgoingCall, keys_,
                 softphones::windowToggle(), process_.activeCalls, *this);
}

template <typename Adapter, typename... Args>
void MainWindowHost::runAdapter(Adapter adapter, Args... args)
{
    // Without a hold the adapter is not run at all, so adapters never touch the windows outside
    // the mutex.
    if (scanWindowHeld_.empty())
        return;
    // A fresh context is built for each call from the desktop and clock members.
    softphones::AdapterContext context{{desktop_, desktop_, clock_}, desktop_, softphones::windowToggle()};
    adapter(context, *scanWindowHeld_.back(), args...);
}

void MainWindowHost::net2PhoneKey(int code, bool released) { runAdapter(softphones::net2PhoneKey, code, released); }

void MainWindowHost::msnMessengerKey(int code, bool released)
{
    runAdapter(softphones::msnMessengerKey, code, released);
}

void MainWindowHost::sjPhoneKey(int code, bool released) { runAdapter(softphones::sjPhoneKey, code, released); }

void MainWindowHost::xLiteKey(int code, bool released, WindowHandle target)
{
    runAdapter(softphones::xLiteKey, code, released, target);
}

void MainWindowHost::eyeBeamKey(int code, bool released, WindowHandle target)
{
    runAdapter(softphones::eyeBeamKey, code, released, target);
}

// --- ring requests ---------------------------------------------------------

void MainWindowHost::setRingRequested(bool requested) { softphoneWindows_.setRingRequested(requested); }

// --- Skype -----------------------------------------------------------------

void MainWindowHost::send(const std::string& command) { skype::win::SendSkypeCommand(command.c_str()); }
void MainWindowHost::pause(std::uint32_t ms) { clock_.sleepMs(ms); }
void MainWindowHost::selectAudioDevice() { skype::win::selectSkypeAudioDevice(); }

bool MainWindowHost::skypeVisible()
{
    // A missing target window counts as visible.
    HWND target = static_cast<HWND>(softphoneWindows_.targetWindow());
    return !target || ::IsWindowVisible(target);
}

void MainWindowHost::focusNumberField()
{
    if (HWND field = skype::win::skypeNumberField()) {
        ::SetFocus(field);
        ::SetActiveWindow(field);
    }
}

void MainWindowHost::clearNumberField()
{
    if (HWND field = skype::win::skypeNumberField())
        softphones::win::sendBounded(field, WM_SETTEXT, 0, 0);
}

bool MainWindowHost::hasMixerDevice() { return mixerDevice_.has_value(); }

// Reads 0 when no handset mixer device is known. setHandsetVolume is skipped in that case too.
std::uint32_t MainWindowHost::handsetVolume() { return mixerDevice_ ? volume::getHandsetVolume(*mixerDevice_) : 0; }

void MainWindowHost::setHandsetVolume(std::uint32_t value)
{
    if (mixerDevice_)
        volume::setHandsetVolume(*mixerDevice_, value);
}

} // namespace app::win
