#pragma once
// The operations the key adapters act through: synthesised keys with fixed
// scan codes, button messages, window raises. None waits for the softphone;
// the only timing is the pauses given here and by the adapters.

#include <softphones/core/softphone_platform.h>

#include <platform/clock.h>

#include <cstdint>

namespace softphones {

struct Desktop {
    WindowSystem& windows;
    Input& input;
    platform::Clock& clock;
};

namespace vk {
constexpr std::uint8_t kBack = 0x08;
constexpr std::uint8_t kReturn = 0x0D;
constexpr std::uint8_t kShift = 0x10;
constexpr std::uint8_t kControl = 0x11;
constexpr std::uint8_t kEnd = 0x23;
constexpr std::uint8_t kUp = 0x26;
constexpr std::uint8_t kRight = 0x27;
constexpr std::uint8_t kDown = 0x28;
constexpr std::uint8_t kDigit0 = 0x30;
constexpr std::uint8_t kMultiply = 0x6A;
constexpr std::uint8_t kRightMenu = 0xA5;
} // namespace vk

namespace scan {
constexpr std::uint8_t kTyped = 0x9E;    // digits, keypad star, the keys for "H" and "A"
constexpr std::uint8_t kEditing = 0x1C;  // Enter, End, arrows, Backspace after End or Right
constexpr std::uint8_t kModifier = 0x9D; // Ctrl and right Alt
constexpr std::uint8_t kNone = 0x00;     // Backspace tapped on its own
constexpr std::uint8_t kShift = 0x01;
} // namespace scan

namespace msg {
constexpr std::uint32_t kLButtonDown = 0x0201;
constexpr std::uint32_t kLButtonUp = 0x0202;
constexpr std::uint32_t kLButtonDblClk = 0x0203;
constexpr std::uint32_t kActivateTopLevel = 0x036E;
} // namespace msg

void tapKey(Desktop& d, std::uint8_t virtualKey, std::uint8_t scanCode);
void pressKey(Desktop& d, std::uint8_t virtualKey, std::uint8_t scanCode);

// Named sequences.
inline void enterTap(Desktop& d) { tapKey(d, vk::kReturn, scan::kEditing); }
inline void enterPress(Desktop& d) { pressKey(d, vk::kReturn, scan::kEditing); }
inline void endPress(Desktop& d) { pressKey(d, vk::kEnd, scan::kEditing); }
inline void backspacePress(Desktop& d) { pressKey(d, vk::kBack, scan::kEditing); }
inline void backspaceTap(Desktop& d) { tapKey(d, vk::kBack, scan::kNone); }
inline void rightPress(Desktop& d) { pressKey(d, vk::kRight, scan::kEditing); }
inline void upPress(Desktop& d) { pressKey(d, vk::kUp, scan::kEditing); }
inline void downPress(Desktop& d) { pressKey(d, vk::kDown, scan::kEditing); }
inline void digitTap(Desktop& d, int digit)
{
    tapKey(d, static_cast<std::uint8_t>(vk::kDigit0 + digit), scan::kTyped);
}
inline void starTap(Desktop& d) { tapKey(d, vk::kMultiply, scan::kTyped); }

// "#" with the current layout; any modifier it needs is answered with Shift alone.
void typeHashKey(Desktop& d);
void sendCtrlH(Desktop& d);
// Right Alt held over three taps of the key for "A".
void rightAltA3(Desktop& d);

// n button-downs, the pause (if any), n button-ups. Nothing for a null button.
void clickButton(Desktop& d, Window button, int n, std::uint32_t pauseMs = 0);
void raiseWindow(Desktop& d, Window window);
void bringToFront(Desktop& d, Window window, std::uint32_t pauseMs);
// Hides the window when the toggle is true, shows it otherwise, and flips the toggle.
void flipWindowToggle(Desktop& d, Window window, bool& toggle);

} // namespace softphones
