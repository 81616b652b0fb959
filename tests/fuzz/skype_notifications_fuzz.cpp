// Skype notifications and handset keys against one call state. The input is
// notification lines; a line starting with a tab is a reply that arrives
// nested inside the next command sent. After a NUL byte, each byte is a key
// event (low five bits the code, the top bit the press) or, for 0x60..0x63,
// one of the main window's timers.

#include <skype/core/skype_keys.h>
#include <skype/core/skype_notifications.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace {

class Effects final : public skype::SkypeEffects {
public:
    skype::WindowCallState window;
    skype::ProcessCallState process;
    std::deque<std::string> replies;
    int depth = 0;

    void send(const std::string& command) override
    {
        if (command.empty() || replies.empty() || depth > 8)
            return;
        const std::string reply = replies.front();
        replies.pop_front();
        ++depth;
        skype::onNotification(reply, skype::kSkypeSoftphone, window, process, *this);
        --depth;
    }
    void turnOnBuzzer(int) override {}
    void flashLedPattern(int) override {}
    void pause(std::uint32_t) override {}
    void startTimer(int, std::uint32_t) override {}
    void stopTimer(int) override {}
    void setStatusLine(const std::string&) override {}
    void selectAudioDevice() override {}
    bool skypeVisible() override { return true; }
    void focusNumberField() override {}
    void clearNumberField() override {}
    bool hasMixerDevice() override { return true; }
    std::uint32_t handsetVolume() override { return 0x8000; }
    void setHandsetVolume(std::uint32_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view lines = input.substr(0, split);
    const std::string_view keys = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    Effects effects;
    std::size_t at = 0;
    while (at <= lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string_view::npos)
            end = lines.size();
        const std::string_view line = lines.substr(at, end - at);
        if (!line.empty() && line[0] == '\t')
            effects.replies.emplace_back(line.substr(1));
        else
            skype::onNotification(line, skype::kSkypeSoftphone, effects.window, effects.process, effects);
        at = end + 1;
    }

    skype::KeyState keyState;
    bool toggle = true;
    for (const char c : keys) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (b) {
        case 0x60: skype::onDownHoldTimer(keyState, effects); break;
        case 0x61: skype::onHashTimer(keyState, effects.process.activeCalls, effects); break;
        case 0x62:
            skype::onKeepAliveTimer(skype::kSkypeSoftphone, effects.window, effects.process, effects);
            break;
        case 0x63: skype::onConnectFinish(effects.window, effects); break;
        default:
            skype::onKey(b & 0x1F, (b & 0x80) != 0, effects.window.incomingRinging, effects.process.inCall,
                         effects.window.outgoingCall, keyState, toggle, effects.process.activeCalls, effects);
        }
    }
    return 0;
}
