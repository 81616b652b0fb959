#pragma once
// What the window-driven softphone logic needs of the window system: other
// programs' windows to find and inspect, activation, button messages and
// synthesised keys. The Win32 layer performs them; tests record them.

#include <cstdint>
#include <string>
#include <vector>

namespace softphones {

// A window handle, opaque to the logic. Null is no window.
using Window = void*;

enum class ShowCommand { Hide, Show };

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Top-level windows in enumeration (z-) order, and every descendant of a window.
    virtual std::vector<Window> topLevelWindows() = 0;
    virtual std::vector<Window> descendants(Window parent) = 0;

    virtual std::string title(Window window) = 0;
    // At most 98 characters: the class name is read into a buffer of 99.
    virtual std::string className(Window window) = 0;
    virtual int controlId(Window window) = 0;
    // Base name of the executable of the window's process; "" when the process cannot be read.
    virtual std::string imageName(Window window) = 0;
    // Called when a discovery cycle has looked at every top-level window: what
    // is kept from one cycle to the next for image names may be let go.
    virtual void discoveryWalkEnded() {}

    virtual bool isVisible(Window window) = 0;
    virtual bool isIconic(Window window) = 0;
    virtual void show(Window window, ShowCommand command) = 0;
    virtual void setForeground(Window window) = 0;
    virtual void setActive(Window window) = 0;

    // Sends to another program's window: each waits a bounded time for a hung
    // program, so a softphone that stops answering cannot hang the caller.
    virtual void sendMessage(Window window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual void setText(Window window, const std::string& text) = 0;
};

class Input {
public:
    virtual ~Input() = default;
    // One synthesised key event: flags 0 for down, key-up for up, no extra information.
    virtual void keyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, bool up) = 0;
    // The current layout's key for a character: low byte virtual key, high byte shift state; -1 if none.
    virtual std::int16_t keyForChar(char c) = 0;
    // The layout's translation of a code, as MapVirtualKeyA(code, mapType).
    virtual std::uint32_t mapVirtualKey(std::uint32_t code, std::uint32_t mapType) = 0;
};

// The handset's ringer and LEDs.
class Handset {
public:
    virtual ~Handset() = default;
    virtual void turnOnBuzzer(int on) = 0;
    virtual void flashLedPattern(int pattern) = 0;
};

} // namespace softphones
