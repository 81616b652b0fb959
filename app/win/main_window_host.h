#pragma once
// What the program's decisions ask of the main window, in one place: the key
// routing, the ring requests and the Skype logic each declare the operations
// they need, and this carries them all out, one name per operation. It also
// holds the Skype call state those operations read. Everything runs on the
// main window's thread.

#include <app/core/key_routing.h>
#include <app/core/ring_requests.h>

#include <skype/core/skype_effects.h>
#include <skype/core/skype_state.h>

#include <platform/win/precise_clock.h>
#include <softphones/core/softphone_window_state.h>
#include <softphones/win/softphone_desktop.h>
#include <volume/core/handset_mixer_device.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace app::win {

class MainWindowHost final : public KeyRoutingHost, public RingHost, public skype::SkypeEffects {
public:
    explicit MainWindowHost(softphones::SoftphoneWindows& softphoneWindows) : softphoneWindows_(softphoneWindows) {}
    MainWindowHost(const MainWindowHost&) = delete;
    MainWindowHost& operator=(const MainWindowHost&) = delete;

    // The window whose timers run and its status line; before this, neither is touched.
    void bind(HWND window, HWND statusLine);

    // The handset library's key messages, its arrival and removal.
    void handsetKey(KeyDirection direction, int libraryCode, SoftphoneIndex selected);
    void handsetArrived();
    void handsetRemoved() { mixerDevice_.reset(); }

    // Skype's attach, its lines and the window timers its logic owns (false for any other timer).
    void skypeConnected();
    void skypeLine(const std::string& text, SoftphoneIndex selected);
    bool skypeTimer(int id, SoftphoneIndex selected);
    bool skypeAttached() const { return call_.skypeAttached; }

    // Every core's: the ringer, the LEDs, window timers (starting a running one
    // restarts its period), the status line.
    void turnOnBuzzer(int on) override;
    void flashLedPattern(int pattern) override;
    void startTimer(int id, std::uint32_t periodMs) override;
    void stopTimer(int id) override;
    void setStatusLine(const std::string& text) override;

    // KeyRoutingHost
    bool acquireScanWindow(std::uint32_t timeoutMs) override;
    void releaseScanWindow() override;
    SkypeCallFlags skypeCallFlags() override;
    WindowHandle targetWindow() override;
    void skypeKey(int code, bool pressed, const SkypeCallFlags& flags) override;
    void net2PhoneKey(int code, bool released) override;
    void msnMessengerKey(int code, bool released) override;
    void sjPhoneKey(int code, bool released) override;
    void xLiteKey(int code, bool released, WindowHandle target) override;
    void eyeBeamKey(int code, bool released, WindowHandle target) override;

    // RingHost
    void setRingRequested(bool requested) override;

    // skype::SkypeEffects
    void send(const std::string& command) override;
    void pause(std::uint32_t ms) override;
    void selectAudioDevice() override;
    bool skypeVisible() override;
    void focusNumberField() override;
    void clearNumberField() override;
    bool hasMixerDevice() override;
    std::uint32_t handsetVolume() override;
    void setHandsetVolume(std::uint32_t value) override;

private:
    // Runs a softphone's key adapter on the windows of the innermost hold;
    // key routing calls the adapters only while it holds the scan-window mutex.
    template <typename Adapter, typename... Args>
    void runAdapter(Adapter adapter, Args... args);

    HWND window_ = nullptr;
    HWND statusLine_ = nullptr;
    softphones::SoftphoneWindows& softphoneWindows_;
    // Held while key routing runs an adapter; a key handled inside an adapter's
    // send nests a second hold on the same thread.
    std::vector<softphones::SoftphoneWindows::Access> scanWindowHeld_;
    softphones::win::Win32Desktop desktop_;
    platform::win::PreciseClock clock_;
    std::optional<volume::HandsetMixerDevice> mixerDevice_;
    skype::WindowCallState call_;
    skype::ProcessCallState process_;
    skype::KeyState keys_;
};

} // namespace app::win
