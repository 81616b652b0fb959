#pragma once
// A window that shows the simulated handset and lets a user press its keys:
// the keypad, YES, NO, the side keys and the hook switch as buttons, and the
// ringer, the LEDs and the last command values as the controller took them.
// It opens only when the environment asks for it (TELVANE_SIMHANDSET_WINDOW=1),
// on a thread of its own, and drives the handset through the same channel as
// the tests do, so every click is a key report of the controller.

#include <windows.h>

#include <cstdint>
#include <string>

namespace simhandset {

constexpr const wchar_t* kHandsetWindowClass = L"TelvaneSimulatedHandset";
constexpr const wchar_t* kHandsetWindowTitle = L"Simulated handset";

// Client-area layout, shared with the tests that look at the window.
constexpr RECT kRingerRect = {16, 16, 76, 76};
constexpr RECT kLedRect = {100, 22, 140, 62};
constexpr RECT kLed2Rect = {150, 30, 174, 54};
constexpr RECT kStatusRect = {0, 0, 330, 190};
constexpr RECT kKeypadRect = {16, 200, 226, 362};
// The ringer disc's fill, off and ringing.
constexpr COLORREF kRingerOffColour = RGB(190, 190, 190);
constexpr COLORREF kRingerOnColour = RGB(240, 60, 20);

// A key button's control id is its press scan value plus this base.
constexpr int kKeyButtonIdBase = 1000;
constexpr int kHookButtonId = 2000;
constexpr std::uint16_t kReleaseBit = 0x80;
constexpr std::uint16_t kHookScan = 0x40; // press: put down; release: lifted

bool handsetWindowRequested();
// Opens the window on a new thread; the thread lives as long as the process.
void startHandsetWindow(const std::string& channelName);

} // namespace simhandset
