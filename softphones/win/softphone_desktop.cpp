#include <softphones/win/softphone_desktop.h>

#include <platform/win/handles.h>
#include <platform/win/mutex.h>
#include <quorvex/quorvex.h>

#include <psapi.h>

#include <iterator>

namespace softphones::win {

namespace {

HWND asWindow(Window w) { return static_cast<HWND>(w); }

BOOL CALLBACK collect(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<Window>*>(list)->push_back(window);
    return TRUE;
}

class NamedScanWindowMutex final : public ScanWindowMutex {
public:
    NamedScanWindowMutex() : mutex_(::CreateMutexA(nullptr, FALSE, "Velmora.ScanWindowMutex")) {}
    bool acquire(std::uint32_t timeoutMs) override { return platform::win::waitOwned(mutex_.get(), timeoutMs); }
    void release() override { ::ReleaseMutex(mutex_.get()); }

private:
    platform::win::UniqueHandle mutex_;
};

} // namespace

void sendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
}

std::string windowText(HWND window)
{
    wchar_t wide[1024] = {};
    if (::InternalGetWindowText(window, wide, static_cast<int>(std::size(wide))) <= 0)
        return {};
    char text[1024] = {};
    if (!::WideCharToMultiByte(CP_ACP, 0, wide, -1, text, static_cast<int>(sizeof text), nullptr, nullptr))
        text[sizeof text - 1] = 0; // cut, as GetWindowTextA cuts
    return std::string(text);
}

std::string processImageName(HWND window)
{
    Win32ProcessTable table;
    const platform::win::UniqueHandle process(static_cast<HANDLE>(table.open(table.processId(window))));
    return process ? table.imageName(process.get()) : std::string();
}

std::uint32_t Win32ProcessTable::processId(Window window)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(asWindow(window), &processId);
    return processId;
}

ProcessTable::Process Win32ProcessTable::open(std::uint32_t processId)
{
    return ::OpenProcess(0x1F0FFF, FALSE, processId);
}

bool Win32ProcessTable::running(Process process) { return ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

std::string Win32ProcessTable::imageName(Process process)
{
    // Room for one module handle: the first module is the executable.
    HMODULE module = nullptr;
    DWORD needed = 0;
    if (!::EnumProcessModules(process, &module, sizeof module, &needed))
        return {};
    char name[1024] = {};
    const DWORD length = ::GetModuleBaseNameA(process, module, name, sizeof name);
    return std::string(name, length < sizeof name ? length : sizeof name - 1);
}

void Win32ProcessTable::close(Process process) { ::CloseHandle(process); }

std::vector<Window> Win32Desktop::topLevelWindows()
{
    std::vector<Window> windows;
    ::EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<Window> Win32Desktop::descendants(Window parent)
{
    std::vector<Window> windows;
    if (parent)
        ::EnumChildWindows(asWindow(parent), collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string Win32Desktop::title(Window window) { return windowText(asWindow(window)); }

std::string Win32Desktop::className(Window window)
{
    char name[99] = {};
    const int length = ::GetClassNameA(asWindow(window), name, static_cast<int>(sizeof name));
    return std::string(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

int Win32Desktop::controlId(Window window) { return ::GetDlgCtrlID(asWindow(window)); }
std::string Win32Desktop::imageName(Window window) { return imageNames_.imageName(window); }
void Win32Desktop::discoveryWalkEnded() { imageNames_.sweep(); }
bool Win32Desktop::isVisible(Window window) { return ::IsWindowVisible(asWindow(window)) != FALSE; }
bool Win32Desktop::isIconic(Window window) { return ::IsIconic(asWindow(window)) != FALSE; }

void Win32Desktop::show(Window window, ShowCommand command)
{
    // ShowWindow on another thread's window waits for that thread without limit,
    // so a hung softphone would stop the caller. The asynchronous form is queued
    // in order with the bounded sends; a show is followed by one more bounded
    // send so that the window is up before the keys that follow are injected.
    // A hide ends its sequence and needs no wait.
    const HWND w = asWindow(window);
    ::ShowWindowAsync(w, command == ShowCommand::Show ? SW_SHOW : SW_HIDE);
    if (command == ShowCommand::Show)
        sendBounded(w, WM_NULL, 0, 0);
}

void Win32Desktop::setForeground(Window window) { ::SetForegroundWindow(asWindow(window)); }
void Win32Desktop::setActive(Window window) { ::SetActiveWindow(asWindow(window)); }

void Win32Desktop::sendMessage(Window window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    sendBounded(asWindow(window), message, wParam, lParam);
}

void Win32Desktop::setText(Window window, const std::string& text)
{
    // A send that times out may be delivered after this returns: the empty text
    // the adapters set is static, so it outlives any late delivery.
    static const char kEmpty[] = "";
    sendBounded(asWindow(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.empty() ? kEmpty : text.c_str()));
}

void Win32Desktop::keyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, bool up)
{
    ::keybd_event(virtualKey, scanCode, up ? KEYEVENTF_KEYUP : 0, 0);
}

std::int16_t Win32Desktop::keyForChar(char c) { return ::VkKeyScanA(c); }

std::uint32_t Win32Desktop::mapVirtualKey(std::uint32_t code, std::uint32_t mapType)
{
    return ::MapVirtualKeyA(code, mapType);
}

void Win32Desktop::turnOnBuzzer(int on) { TurnOnBuzzer(on); }
void Win32Desktop::flashLedPattern(int pattern) { FlashLEDPattern(pattern); }

std::unique_ptr<ScanWindowMutex> createScanWindowMutex() { return std::make_unique<NamedScanWindowMutex>(); }

} // namespace softphones::win
