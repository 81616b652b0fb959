#pragma once
// What the Skype logic asks of the main window. Every call happens on the
// main window's thread.

#include <cstdint>
#include <string>

namespace skype {

class SkypeEffects {
public:
    virtual ~SkypeEffects() = default;

    // Synchronous: notifications that Skype sends in reply may be handled,
    // nested, before this returns.
    virtual void send(const std::string& command) = 0;

    // The handset library's ringer and LEDs.
    virtual void turnOnBuzzer(int on) = 0;
    virtual void flashLedPattern(int pattern) = 0;
    // Blocks the main window's thread.
    virtual void pause(std::uint32_t ms) = 0;
    // Window timers; starting a running one restarts its period.
    virtual void startTimer(int id, std::uint32_t periodMs) = 0;
    virtual void stopTimer(int id) = 0;
    virtual void setStatusLine(const std::string& text) = 0;
    virtual void selectAudioDevice() = 0;

    // True while Skype's main window is unknown, or known and visible.
    virtual bool skypeVisible() = 0;
    // Each does nothing while Skype's number field is unknown.
    virtual void focusNumberField() = 0;
    virtual void clearNumberField() = 0;

    virtual bool hasMixerDevice() = 0;
    virtual std::uint32_t handsetVolume() = 0;
    virtual void setHandsetVolume(std::uint32_t volume) = 0;
};

} // namespace skype
