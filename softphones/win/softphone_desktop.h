#pragma once
// The window system, synthesised input and handset calls of the window-driven
// softphones, over Win32 and the handset library.

#include <softphones/core/image_name_cache.h>
#include <softphones/core/softphone_platform.h>
#include <softphones/core/softphone_window_state.h>

#include <windows.h>

#include <memory>

namespace softphones::win {

// How long one message to another program's window may keep the sender. A
// softphone that answers does so at once; one that hangs costs at most this per
// message (none once the system counts it as hung). A message that times out
// still reaches the program later, in order.
constexpr UINT kSendTimeoutMs = 1000;

// A send to another program's window that cannot hang the sender. Null windows get nothing.
void sendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A window's text as the system keeps it, in the ANSI code page, at most 1023
// bytes, read without a message: what GetWindowTextA reads of another
// process's window. GetWindowTextA sends WM_GETTEXT to this program's own
// windows, which wakes their threads (and waits for ever on one that hangs).
std::string windowText(HWND window);

// The executable's base name of the window's process, or "" when it cannot be read.
std::string processImageName(HWND window);

// Processes opened for their image names, with the access the look-up needs.
class Win32ProcessTable final : public ProcessTable {
public:
    std::uint32_t processId(Window window) override;
    Process open(std::uint32_t processId) override;
    bool running(Process process) override;
    std::string imageName(Process process) override;
    void close(Process process) override;
};

// One per thread: the image names it keeps are not shared.
class Win32Desktop final : public WindowSystem, public Input, public Handset {
public:
    std::vector<Window> topLevelWindows() override;
    std::vector<Window> descendants(Window parent) override;
    std::string title(Window window) override;
    std::string className(Window window) override;
    int controlId(Window window) override;
    // Kept by process while the process runs and its windows are seen every cycle.
    std::string imageName(Window window) override;
    void discoveryWalkEnded() override;
    bool isVisible(Window window) override;
    bool isIconic(Window window) override;
    void show(Window window, ShowCommand command) override;
    void setForeground(Window window) override;
    void setActive(Window window) override;
    void sendMessage(Window window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void setText(Window window, const std::string& text) override;

    void keyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, bool up) override;
    std::int16_t keyForChar(char c) override;
    std::uint32_t mapVirtualKey(std::uint32_t code, std::uint32_t mapType) override;

    void turnOnBuzzer(int on) override;
    void flashLedPattern(int pattern) override;

private:
    Win32ProcessTable processes_;
    ImageNameCache imageNames_{processes_};
};

// The named scan-window mutex "Velmora.ScanWindowMutex", created without ownership.
std::unique_ptr<ScanWindowMutex> createScanWindowMutex();

} // namespace softphones::win
