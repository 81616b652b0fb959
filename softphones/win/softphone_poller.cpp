#include <softphones/win/softphone_poller.h>

#include <softphones/win/softphone_desktop.h>

#include <softphones/core/softphone_discovery.h>

#include <platform/win/thread.h>
#include <skype/win/skype_number_field.h>

#include <string>
#include <utility>

namespace softphones::win {

namespace {

class MainWindowHost final : public PollerHost {
public:
    MainWindowHost(const PollerWindow& window, Win32Desktop& desktop) : window_(window), desktop_(desktop) {}

    std::int32_t selectedSoftphone() override { return window_.selectedSoftphone(); }
    void setStatusLine(const std::string& text) override
    {
        // Written only when it differs: every write is a message that wakes the
        // main window's thread. The main window writes the line too, so the
        // control's own text is compared, read without a message.
        if (windowText(window_.statusLine) != text)
            ::SetWindowTextA(window_.statusLine, text.c_str());
    }
    void searchSkypeNumberField(Window skypeMainWindow) override
    {
        ::EnumChildWindows(static_cast<HWND>(skypeMainWindow), skype::win::findSkypeNumberField,
                           reinterpret_cast<LPARAM>(window_.mainWindow));
    }
    void turnOnBuzzer(int on) override { desktop_.turnOnBuzzer(on); }
    void flashLedPattern(int pattern) override { desktop_.flashLedPattern(pattern); }

private:
    const PollerWindow& window_;
    Win32Desktop& desktop_;
};

// The poller's waits are long and need no precision: a plain Sleep keeps the
// system timer at its default rate while the program idles.
class SleepClock final : public platform::Clock {
public:
    double nowMs() override { return static_cast<double>(::GetTickCount64()); }
    void sleepMs(std::uint32_t ms) override { ::Sleep(ms); }
};

} // namespace

void softphonePoller(const PollerWindow& window, SoftphoneWindows& windows, bool& pollerRinging)
{
    Win32Desktop desktop;
    MainWindowHost host(window, desktop);
    SleepClock clock;
    Discovery discovery{desktop, windows, host};
    for (;;)
        pollerCycle(discovery, clock, pollerRinging);
}

platform::win::UniqueHandle startSoftphonePoller(PollerWindow window, SoftphoneWindows& windows, bool& pollerRinging)
{
    return platform::win::startThread(
        [window = std::move(window), &windows, &pollerRinging] { softphonePoller(window, windows, pollerRinging); },
        THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace softphones::win
