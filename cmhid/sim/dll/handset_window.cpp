/*
 * Runs an interactive window for the simulated handset on a thread of its own, driving it through
 * a HandsetDriver. The window procedure finds its HandsetWindow through the window's user data.
 * Subclassed push buttons send press and release scan values, and an auto-checkbox toggles the
 * hook. A 50 ms timer polls the driver's record list from the last index seen, plus the model
 * state. It keeps the five newest CommandTaken values and repaints the status area only when
 * something shown has changed. Painting draws the ringer, two LEDs, the plugged state and those
 * commands, timed from when the window opened.
 */
#include <cmhid/sim/dll/handset_window.h>

#include <cmhid/sim/channel/driver.h>

#include <platform/win/precise_clock.h>
#include <platform/win/thread.h>

#include <commctrl.h>

#include <array>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

namespace simhandset {

namespace {

// Lets UniqueResource free the brushes and pens made in circle with DeleteObject at scope end,
// which comes after circle has selected the old objects back into the DC.
struct GdiObjectTraits {
    using pointer = HGDIOBJ;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::DeleteObject(h); }
};
using UniqueGdiObject = platform::UniqueResource<GdiObjectTraits>;

// scan is the press value sent on mouse-down; the control id is kKeyButtonIdBase plus scan.
struct KeyButtonLayout {
    const wchar_t* label;
    std::uint16_t scan;
    int x, y, width;
};

constexpr int kKeyHeight = 36;
constexpr int kRowStep = 42;
// Rows start at the top of the shared kKeypadRect, so the buttons sit where the tests expect the
// keypad.
constexpr int kTop = kKeypadRect.top;

// The keypad in its rows, YES and NO below it, the side keys on the right.
constexpr std::array<KeyButtonLayout, 19> kKeys = {{
    {L"1", 0x00, 16, kTop, 62},
    {L"2", 0x10, 90, kTop, 62},
    {L"3", 0x20, 164, kTop, 62},
    {L"4", 0x01, 16, kTop + kRowStep, 62},
    {L"5", 0x11, 90, kTop + kRowStep, 62},
    {L"6", 0x21, 164, kTop + kRowStep, 62},
    {L"7", 0x02, 16, kTop + 2 * kRowStep, 62},
    {L"8", 0x12, 90, kTop + 2 * kRowStep, 62},
    {L"9", 0x22, 164, kTop + 2 * kRowStep, 62},
    {L"*", 0x03, 16, kTop + 3 * kRowStep, 62},
    {L"0", 0x13, 90, kTop + 3 * kRowStep, 62},
    {L"#", 0x23, 164, kTop + 3 * kRowStep, 62},
    {L"YES", 0x30, 16, kTop + 4 * kRowStep, 99},
    {L"NO", 0x31, 127, kTop + 4 * kRowStep, 99},
    {L"SKYPE", 0x32, 240, kTop, 74},
    {L"Hang up 2", 0x33, 240, kTop + kRowStep, 74},
    {L"Show/hide", 0x41, 240, kTop + 2 * kRowStep, 74},
    {L"UP", 0x42, 240, kTop + 3 * kRowStep, 74},
    {L"DOWN", 0x43, 240, kTop + 4 * kRowStep, 74},
}};

// Places the hook below the fifth row: with kTop 200 it is 200 + 5 * 42 + 6 = 416, so the client
// height is 416 + 36 + 16 = 468.
constexpr int kHookTop = kTop + 5 * kRowStep + 6;
constexpr int kClientWidth = 330;
constexpr int kClientHeight = kHookTop + kKeyHeight + 16;
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 50;
constexpr size_t kShownCommands = 5;

// Per-button state reached through the subclass data. pressed stops a second press from being
// sent, and makes sure each press gets exactly one release.
struct KeyButton {
    class HandsetWindow* owner = nullptr;
    std::uint16_t scan = 0;
    bool pressed = false;
};

// atMs minus openedMs_ gives the seconds shown in the command list.
struct TakenCommand {
    double atMs;
    std::uint32_t value;
};

// Unknown patterns and 0 both fall to the dark default.
COLORREF ledColour(int pattern)
{
    switch (pattern) {
    case 1: return RGB(40, 200, 60);  // idle
    case 2: return RGB(240, 170, 20);
    case 3: return RGB(230, 40, 40);  // ringing
    case 4: return RGB(40, 120, 240); // call
    default: return RGB(70, 70, 70);  // dark
    }
}

// An empty answer leaves the printed line ending after the hex value.
std::wstring meaning(std::uint32_t value)
{
    if (value == 0x0010)
        return L"ringer off";
    if (value == 0x0011)
        return L"ringer on";
    if (const int pattern = ledPattern(value))
        return L"LED pattern " + std::to_wstring(pattern);
    return L"";
}

class HandsetWindow {
public:
    explicit HandsetWindow(HandsetDriver driver) : driver_(std::move(driver)) {}

    // The window is created with this as its creation parameter, which windowProc picks up. The
    // loop ends when WM_DESTROY posts quit, and run returns at once if creation fails.
    void run()
    {
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = &HandsetWindow::windowProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kHandsetWindowClass;
        ::RegisterClassW(&wc);

        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        // Grows the frame so the client area comes out exactly kClientWidth by kClientHeight.
        RECT frame = {0, 0, kClientWidth, kClientHeight};
        ::AdjustWindowRect(&frame, style, FALSE);
        HWND hwnd = ::CreateWindowExW(0, kHandsetWindowClass, kHandsetWindowTitle, style, 720, 40,
                                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                      instance, this);
        if (!hwnd)
            return;
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

private:
    // Messages that arrive before WM_NCCREATE find no pointer and go straight to DefWindowProcW.
    // An exception from onMessage also ends there.
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<HandsetWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            self->hwnd_ = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<HandsetWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        try {
            if (self)
                return self->onMessage(message, wParam, lParam);
        } catch (...) {
            // The driver throws when the channel stays locked; nothing unwinds into the system.
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // Press on mouse-down, release on mouse-up, as the key itself does.
    static LRESULT CALLBACK keyButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR data)
    {
        // data is &buttons_[i], which lives as long as the HandsetWindow.
        auto* key = reinterpret_cast<KeyButton*>(data);
        try {
            switch (message) {
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                // A quick second click arrives as WM_LBUTTONDBLCLK instead of a down, so it is
                // treated as a press too.
                if (!key->pressed) {
                    key->pressed = true;
                    key->owner->driver_.key(key->scan);
                }
                break;
            case WM_LBUTTONUP:
            // Losing mouse capture while held also releases, so no key is left down on the
            // handset.
            case WM_CAPTURECHANGED:
                if (key->pressed) {
                    key->pressed = false;
                    key->owner->driver_.key(static_cast<std::uint16_t>(key->scan | kReleaseBit));
                }
                break;
            default:
                break;
            }
        } catch (...) {
        }
        // Always passed on, so the button still draws its pushed and raised looks.
        return ::DefSubclassProc(button, message, wParam, lParam);
    }

    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_CREATE:
            createControls();
            // Starting at the current count lists only commands taken after the window opened.
            recordsFrom_ = driver_.recordCount();
            openedMs_ = platform::win::qpcMs();
            // Polls at once so the first paint has a state; paint draws nothing while shown_ is
            // empty.
            poll();
            ::SetTimer(hwnd_, kPollTimer, kPollMs, nullptr);
            return 0;
        case WM_TIMER:
            if (wParam == kPollTimer)
                poll();
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kHookButtonId && HIWORD(wParam) == BN_CLICKED)
                toggleHook();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd_, &ps);
            paint(dc);
            ::EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_DESTROY:
            ::KillTimer(hwnd_, kPollTimer);
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(hwnd_, message, wParam, lParam);
        }
    }

    void createControls()
    {
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        for (size_t i = 0; i < kKeys.size(); ++i) {
            const KeyButtonLayout& key = kKeys[i];
            HWND button = ::CreateWindowExW(0, L"BUTTON", key.label, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, key.x,
                                            key.y, key.width, kKeyHeight, hwnd_,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kKeyButtonIdBase + key.scan)),
                                            instance, nullptr);
            ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            buttons_[i] = {this, key.scan, false};
            ::SetWindowSubclass(button, &HandsetWindow::keyButtonProc, 1, reinterpret_cast<DWORD_PTR>(&buttons_[i]));
        }
        hook_ = ::CreateWindowExW(0, L"BUTTON", L"Hook: handset down (click to lift)",
                                  WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | BS_PUSHLIKE, 16, kHookTop, 298,
                                  kKeyHeight, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHookButtonId)),
                                  instance, nullptr);
        ::SendMessageW(hook_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    // The hook is a switch: it stays where the user put it.
    void toggleHook()
    {
        // BS_AUTOCHECKBOX has already flipped the check by the time BN_CLICKED arrives, so checked
        // means the handset was just lifted. Lifting sends kHookScan with the release bit, and
        // putting down sends plain kHookScan.
        const bool lifted = ::SendMessageW(hook_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        driver_.key(lifted ? static_cast<std::uint16_t>(kHookScan | kReleaseBit) : kHookScan);
        ::SetWindowTextW(hook_, lifted ? L"Hook: handset lifted (click to put down)"
                                       : L"Hook: handset down (click to lift)");
    }

    void poll()
    {
        bool changed = false;
        // recordsFrom_ moves past every record read, not only CommandTaken ones, so the next poll
        // starts after the last record seen.
        for (const IndexedRecord& r : driver_.records(recordsFrom_)) {
            recordsFrom_ = r.index + 1;
            if (r.record.kind == static_cast<std::uint32_t>(RecordKind::CommandTaken)) {
                // The newest goes in front; the back is dropped beyond kShownCommands.
                taken_.push_front({driver_.ticksToMs(r.record.ticks), r.record.a});
                if (taken_.size() > kShownCommands)
                    taken_.pop_back();
                changed = true;
            }
        }
        const ModelState s = driver_.state();
        // The first poll always counts as a change, and later ones count only when a shown field
        // differs.
        if (!shown_ || s.plugged != shown_->plugged || s.ringer != shown_->ringer ||
            s.ledValue != shown_->ledValue || s.led2Value != shown_->led2Value)
            changed = true;
        shown_ = s;
        // Only the status rectangle is invalidated; the child buttons below it are left alone.
        if (changed)
            ::InvalidateRect(hwnd_, &kStatusRect, TRUE);
    }

    void text(HDC dc, int x, int y, const wchar_t* s)
    {
        ::TextOutW(dc, x, y, s, static_cast<int>(wcslen(s)));
    }

    void circle(HDC dc, const RECT& r, COLORREF fill, COLORREF edge, int edgeWidth)
    {
        UniqueGdiObject brush(::CreateSolidBrush(fill));
        UniqueGdiObject pen(::CreatePen(PS_SOLID, edgeWidth, edge));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush.get());
        HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
        ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
    }

    void paint(HDC dc)
    {
        if (!shown_)
            return;
        const ModelState& s = *shown_;
        ::SetBkMode(dc, TRANSPARENT);
        // The old font is saved so it can be selected back at the end of paint.
        HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));

        // The ringer: a bell-coloured disc with sound rings while it rings.
        const bool ringing = s.ringer != 0;
        if (ringing) {
            // Six pixels larger on each side: 16..76 becomes 10..82.
            const RECT outer = {kRingerRect.left - 6, kRingerRect.top - 6, kRingerRect.right + 6,
                                kRingerRect.bottom + 6};
            circle(dc, outer, RGB(255, 230, 120), RGB(230, 120, 0), 3);
        }
        circle(dc, kRingerRect, ringing ? kRingerOnColour : kRingerOffColour,
               ringing ? RGB(120, 20, 0) : RGB(120, 120, 120), 2);
        text(dc, kRingerRect.left, kRingerRect.bottom + 10, ringing ? L"Ringing" : L"Ringer off");

        circle(dc, kLedRect, ledColour(ledPattern(s.ledValue)), RGB(30, 30, 30), 2);
        circle(dc, kLed2Rect, ledColour(ledPattern(s.led2Value)), RGB(30, 30, 30), 1);
        wchar_t line[96];
        // The size 96 bounds the write into line.
        std::swprintf(line, 96, L"LED pattern %d (0x%04X)", ledPattern(s.ledValue), s.ledValue);
        text(dc, kLedRect.left, kLedRect.bottom + 8, line);
        text(dc, 200, 22, s.plugged ? L"Plugged in" : L"Unplugged");

        text(dc, 16, 106, L"Last commands (seconds since the window opened):");
        int y = 122;
        // Rows fall 13 px apart from 122, giving 122, 135, 148, 161 and 174. The next y, 187,
        // passes 190 - 12 = 178, so five rows fit, matching kShownCommands.
        for (const TakenCommand& c : taken_) {
            std::swprintf(line, 96, L"%10.3f   0x%04X   %ls", (c.atMs - openedMs_) / 1000.0, c.value,
                          meaning(c.value).c_str());
            text(dc, 24, y, line);
            y += 13;
            if (y > kStatusRect.bottom - 12)
                break;
        }
        ::SelectObject(dc, oldFont);
    }

    HandsetDriver driver_;
    HWND hwnd_ = nullptr;
    HWND hook_ = nullptr;
    // A fixed array, so the addresses handed to SetWindowSubclass never move.
    std::array<KeyButton, kKeys.size()> buttons_{};
    std::uint64_t recordsFrom_ = 0;
    double openedMs_ = 0;
    std::optional<ModelState> shown_;
    std::deque<TakenCommand> taken_;
};

} // namespace

// Only the exact value "1" opens the window. "10" gives n == 2, and a value of eight characters or
// more returns the needed size, so both are false.
bool handsetWindowRequested()
{
    wchar_t value[8] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"TELVANE_SIMHANDSET_WINDOW", value, 8);
    return n == 1 && value[0] == L'1';
}

void startHandsetWindow(const std::string& channelName)
{
    // channelName is copied into the thread. The driver and the window live on this thread until
    // the message loop ends, and a failed connect simply ends the thread.
    platform::win::startThread([channelName] {
        auto driver = HandsetDriver::connect(channelName);
        if (!driver)
            return;
        HandsetWindow window(std::move(*driver));
        window.run();
    });
}

} // namespace simhandset
