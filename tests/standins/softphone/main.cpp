// softphone_standin.exe --channel NAME --kind K: the windows of one window-driven
// softphone, as telvane looks for them, recording every message and key that
// reaches them (softphone_channel.h).

#include "softphone_channel.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace softphone_standin {
namespace {

std::uint64_t handleValue(HWND h) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h)); }

enum class Kind { Net2Phone, Msn, SjPhone, BlueTalk, XLite, EyeBeam, Plain };

struct KindInfo {
    const char* name;
    Kind kind;
    const char* title;
    const char* incomingTitle; // null: none
};

constexpr KindInfo kKinds[] = {
    {"net2phone", Kind::Net2Phone, "Net2Phone CommCenter", "Incoming Call"},
    {"msn", Kind::Msn, "MSN Messenger", nullptr},
    {"sjphone", Kind::SjPhone, "SJphone", "SJphone - Incoming Call"},
    {"bluetalk", Kind::BlueTalk, "BlueTalk", "BlueTalk - Incoming Call"},
    {"xlite", Kind::XLite, "X-Lite", nullptr},
    {"eyebeam", Kind::EyeBeam, "eyeBeam", nullptr},
    {"plain", Kind::Plain, "Plain Dialog", nullptr},
};

// Net2Phone's keypad: control id and caption.
constexpr std::array<std::pair<int, const char*>, 12> kNet2PhoneKeypad{{{1007, "1"}, {1008, "2"}, {1009, "3"},
                                                                       {1010, "4"}, {1011, "5"}, {1012, "6"},
                                                                       {1013, "7"}, {1014, "8"}, {1015, "9"},
                                                                       {1017, "*"}, {1018, "0"}, {1021, "#"}}};
constexpr int kNet2PhoneNumberField = 1336;
constexpr int kNet2PhoneDial = 1337;
constexpr int kNet2PhoneHangUp = 1355;
constexpr int kNet2PhoneBrandLabel = 1420;

constexpr std::array<const char*, 14> kSjCaptions{"&1", "&2", "&3", "&4", "&5", "&6", "&7",
                                                 "&8", "&9", "&*", "&0", "&#", "&Dial", "&Hangup"};

// An empty dialog template: the controls are added at run time.
struct alignas(4) EmptyDialog {
    WORD words[12];
};

EmptyDialog emptyDialog()
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    return EmptyDialog{{LOWORD(style), HIWORD(style), 0, 0, 0, 0, 0, 0, 200, 120, 0, 0}};
}

class Standin {
public:
    Standin(standins::Channel& channel, const KindInfo& kind, HINSTANCE instance)
        : channel_(channel), kind_(kind), instance_(instance)
    {
        self_ = this;
    }
    ~Standin()
    {
        if (hook_)
            ::UnhookWindowsHookEx(hook_);
        self_ = nullptr;
    }
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    bool create();
    int run();
    HWND mainWindow() const { return main_; }

private:
    static INT_PTR CALLBACK dialogProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK buttonProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK editProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK staticProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK keyboardHook(int, WPARAM, LPARAM);

    HWND dialog(const char* title, Role role);
    HWND control(HWND parent, const char* cls, const char* text, int id, DWORD style, int x, int y, int w, int h);
    void record(RecordKind kind, HWND window, std::uint64_t value, std::int64_t result = 0, std::uint32_t flagBits = 0,
                const std::string& text = {});
    void executeQueued();
    bool execute(const std::string& line);
    void topLevelMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    static Standin* self_;

    standins::Channel& channel_;
    const KindInfo& kind_;
    HINSTANCE instance_;
    HWND main_ = nullptr;
    HWND edit_ = nullptr;
    HWND hangUp_ = nullptr;
    HWND incoming_ = nullptr;
    std::vector<HWND> plain_;
    HHOOK hook_ = nullptr;
    WNDPROC buttonOriginal_ = nullptr;
    WNDPROC editOriginal_ = nullptr;
    WNDPROC staticOriginal_ = nullptr;
};

Standin* Standin::self_ = nullptr;

void Standin::record(RecordKind kind, HWND window, std::uint64_t value, std::int64_t result, std::uint32_t flagBits,
                     const std::string& text)
{
    if (kind_.kind == Kind::Plain && kind != RecordKind::Script)
        return;
    channel_.locked([&](standins::SharedBlock& b) {
        standins::Channel::append(b, kind, handleValue(window), value, result, flagBits,
                                  text.empty() ? nullptr : text.data(), static_cast<std::uint32_t>(text.size()));
    });
}

std::string windowText(HWND h)
{
    char text[512] = {};
    ::GetWindowTextA(h, text, sizeof text);
    return text;
}

HWND Standin::dialog(const char* title, Role role)
{
    EmptyDialog t = emptyDialog();
    HWND h = ::CreateDialogIndirectParamA(instance_, reinterpret_cast<LPCDLGTEMPLATEA>(&t), nullptr, dialogProcedure,
                                          0);
    if (!h)
        return nullptr;
    ::SetWindowTextA(h, title);
    record(RecordKind::Window, h, static_cast<std::uint64_t>(role), 0, 0, title);
    return h;
}

HWND Standin::control(HWND parent, const char* cls, const char* text, int id, DWORD style, int x, int y, int w, int h)
{
    HWND c = ::CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (!c)
        return nullptr;
    if (std::strcmp(cls, "BUTTON") == 0) {
        auto previous = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buttonProcedure)));
        buttonOriginal_ = previous;
    } else if (std::strcmp(cls, "EDIT") == 0) {
        editOriginal_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProcedure)));
    } else {
        staticOriginal_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(staticProcedure)));
    }
    return c;
}

bool Standin::create()
{
    main_ = dialog(kind_.title, Role::Main);
    if (!main_)
        return false;
    if (kind_.kind == Kind::Plain) {
        ::ShowWindow(main_, SW_SHOW);
        return true;
    }
    // The EDIT first and the only tab stop, so it takes the focus on activation.
    const int editId = kind_.kind == Kind::Net2Phone ? kNet2PhoneNumberField : kEditId;
    edit_ = control(main_, "EDIT", "", editId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 8, 220, 22);
    if (kind_.kind == Kind::Net2Phone) {
        for (size_t i = 0; i < kNet2PhoneKeypad.size(); ++i) {
            const int x = 8 + static_cast<int>(i % 3) * 50;
            const int y = 40 + static_cast<int>(i / 3) * 30;
            control(main_, "BUTTON", kNet2PhoneKeypad[i].second, kNet2PhoneKeypad[i].first, BS_PUSHBUTTON, x, y, 44, 24);
        }
        control(main_, "BUTTON", "Dial", kNet2PhoneDial, BS_PUSHBUTTON, 170, 40, 60, 24);
        hangUp_ = control(main_, "BUTTON", "Hang Up", kNet2PhoneHangUp, BS_PUSHBUTTON, 170, 70, 60, 24);
        ::ShowWindow(hangUp_, SW_HIDE);
    } else if (kind_.kind == Kind::SjPhone || kind_.kind == Kind::BlueTalk) {
        for (size_t i = 0; i < kSjCaptions.size(); ++i) {
            const int x = 8 + static_cast<int>(i % 3) * 50;
            const int y = 40 + static_cast<int>(i / 3) * 30;
            HWND b = control(main_, "BUTTON", kSjCaptions[i], kSjButtonBaseId + static_cast<int>(i),
                             BS_PUSHBUTTON | BS_NOTIFY, x, y, 44, 24);
            if (i == kSjCaptions.size() - 1)
                hangUp_ = b;
        }
    }
    hook_ = ::SetWindowsHookExA(WH_KEYBOARD_LL, keyboardHook, instance_, 0);
    ::ShowWindow(main_, SW_SHOW);
    ::SetForegroundWindow(main_);
    ::SetFocus(edit_);
    return true;
}

int Standin::run()
{
    const HANDLE command = channel_.commandEvent();
    for (;;) {
        const DWORD woke = ::MsgWaitForMultipleObjects(1, &command, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            executeQueued();
            continue;
        }
        if (woke != WAIT_OBJECT_0 + 1)
            return 1;
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return static_cast<int>(msg.wParam);
            // No IsDialogMessage: every key goes to the focused control as it came.
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

void Standin::executeQueued()
{
    while (const auto line = channel_.nextLine()) {
        const std::string text = line->text;
        bool ok = false;
        try {
            ok = execute(text);
        } catch (...) {
            ok = false;
        }
        record(RecordKind::Script, nullptr, line->seq, ok ? 1 : 0, 0, text);
    }
}

bool Standin::execute(const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "incoming") {
        std::string what;
        in >> what;
        if (what == "close") {
            if (!incoming_)
                return false;
            ::DestroyWindow(incoming_);
            incoming_ = nullptr;
            return true;
        }
        if (what != "open" || incoming_ || !kind_.incomingTitle)
            return false;
        bool accept = true;
        bool label = true;
        std::string option;
        while (in >> option) {
            if (option == "noaccept")
                accept = false;
            else if (option == "nolabel")
                label = false;
            else
                return false;
        }
        incoming_ = dialog(kind_.incomingTitle, Role::Incoming);
        if (!incoming_)
            return false;
        if (kind_.kind == Kind::Net2Phone) {
            if (label)
                control(incoming_, "STATIC", "Net2Phone incoming call", kNet2PhoneBrandLabel, 0, 8, 8, 220, 20);
            if (accept)
                control(incoming_, "BUTTON", "Accept", IDOK, BS_PUSHBUTTON, 8, 40, 80, 24);
        } else if (accept) {
            control(incoming_, "BUTTON", "Accept", IDOK, BS_PUSHBUTTON, 8, 40, 80, 24);
        }
        control(incoming_, "BUTTON", "Reject", IDCANCEL, BS_PUSHBUTTON, 100, 40, 80, 24);
        ::SetWindowPos(incoming_, nullptr, 260, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(incoming_, SW_SHOWNOACTIVATE);
        return true;
    }
    if (verb == "title") {
        std::string rest;
        std::getline(in >> std::ws, rest);
        return ::SetWindowTextA(main_, rest.c_str()) != FALSE;
    }
    if (verb == "show" || verb == "hide" || verb == "minimize" || verb == "restore") {
        const int command = verb == "show" ? SW_SHOW : verb == "hide" ? SW_HIDE : verb == "minimize" ? SW_MINIMIZE
                                                                                                     : SW_RESTORE;
        ::ShowWindow(main_, command);
        return true;
    }
    if (verb == "hangup") {
        std::string state;
        in >> state;
        if (!hangUp_ || (state != "visible" && state != "hidden"))
            return false;
        ::ShowWindow(hangUp_, state == "visible" ? SW_SHOW : SW_HIDE);
        return true;
    }
    if (verb == "focus") {
        ::SetForegroundWindow(main_);
        if (edit_)
            ::SetFocus(edit_);
        return ::GetForegroundWindow() == main_;
    }
    if (verb == "clear")
        return edit_ && ::SetWindowTextA(edit_, "") != FALSE;
    if (verb == "hang") {
        // The window thread stops answering: no message is taken for that long.
        int ms = 0;
        if (!(in >> ms) || ms < 0 || ms > 60000)
            return false;
        record(RecordKind::Hang, nullptr, static_cast<std::uint64_t>(ms), 0, 0, "");
        ::Sleep(static_cast<DWORD>(ms));
        return true;
    }
    if (verb == "plain") {
        int n = 0;
        if (!(in >> n) || n < 0 || n > 5000)
            return false;
        std::string given;
        std::getline(in >> std::ws, given);
        for (int i = 0; i < n; ++i) {
            const std::string title =
                given.empty() ? "Document " + std::to_string(plain_.size() + 1) + " - Editor" : given;
            HWND h = ::CreateWindowExA(0, "SoftphoneStandinPlain", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 60,
                                       nullptr, nullptr, instance_, nullptr);
            if (!h)
                return false;
            plain_.push_back(h);
        }
        return true;
    }
    if (verb == "plain-close") {
        for (HWND h : plain_)
            ::DestroyWindow(h);
        plain_.clear();
        return true;
    }
    return false;
}

void Standin::topLevelMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case 0x036E: // WM_ACTIVATETOPLEVEL
        record(RecordKind::Message, hwnd, wParam, lParam);
        break;
    case WM_ACTIVATE:
        record(RecordKind::Activate, hwnd, LOWORD(wParam));
        break;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos->flags & SWP_SHOWWINDOW)
            record(RecordKind::Show, hwnd, 1);
        if (pos->flags & SWP_HIDEWINDOW)
            record(RecordKind::Show, hwnd, 0);
        break;
    }
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED || wParam == SIZE_RESTORED)
            record(RecordKind::Size, hwnd, wParam);
        break;
    case WM_SETTEXT:
        record(RecordKind::SetText, hwnd, 0, 0, 0, lParam ? reinterpret_cast<const char*>(lParam) : "");
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == BN_DOUBLECLICKED)
            record(RecordKind::Clicked, reinterpret_cast<HWND>(lParam), HIWORD(wParam), LOWORD(wParam));
        break;
    case WM_DESTROY:
        record(RecordKind::Destroyed, hwnd, 0);
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK Standin::dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Standin* self = self_;
    if (!self)
        return FALSE;
    try {
        self->topLevelMessage(hwnd, message, wParam, lParam);
        if (message == WM_CLOSE) {
            if (hwnd == self->main_)
                ::PostQuitMessage(0);
            else if (hwnd == self->incoming_) {
                ::DestroyWindow(hwnd);
                self->incoming_ = nullptr;
            }
            return TRUE;
        }
    } catch (...) {
    }
    return FALSE;
}

LRESULT CALLBACK Standin::buttonProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Standin* self = self_;
    if (self && (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK))
        self->record(RecordKind::Button, hwnd, message, ::GetDlgCtrlID(hwnd), 0, windowText(hwnd));
    if (self && message == WM_SETTEXT)
        self->record(RecordKind::SetText, hwnd, 0, 0, 0, lParam ? reinterpret_cast<const char*>(lParam) : "");
    return ::CallWindowProcA(self ? self->buttonOriginal_ : ::DefWindowProcA, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Standin::editProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Standin* self = self_;
    if (!self)
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_KEYDOWN || message == WM_KEYUP)
        self->record(RecordKind::EditKey, hwnd, wParam, lParam, message == WM_KEYUP ? flags::kKeyUp : 0);
    else if (message == WM_SETFOCUS)
        self->record(RecordKind::Focus, hwnd, 0);
    else if (message == WM_SETTEXT)
        self->record(RecordKind::SetText, hwnd, 0, 0, 0, lParam ? reinterpret_cast<const char*>(lParam) : "");
    // An Alt chord is the window's own shortcut, not a way into the system menu,
    // whose modal loop would hold up the script.
    if (message == WM_SYSCHAR)
        return 0;
    const LRESULT result = ::CallWindowProcA(self->editOriginal_, hwnd, message, wParam, lParam);
    if (message == WM_CHAR)
        self->record(RecordKind::EditText, hwnd, wParam, 0, 0, windowText(hwnd));
    return result;
}

LRESULT CALLBACK Standin::staticProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Standin* self = self_;
    if (self && message == WM_SETTEXT)
        self->record(RecordKind::SetText, hwnd, 0, 0, 0, lParam ? reinterpret_cast<const char*>(lParam) : "");
    return ::CallWindowProcA(self ? self->staticOriginal_ : ::DefWindowProcA, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Standin::keyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    Standin* self = self_;
    if (code == HC_ACTION && self) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const std::uint32_t f = ((k->flags & LLKHF_UP) ? flags::kKeyUp : 0) |
                                ((k->flags & LLKHF_INJECTED) ? flags::kInjected : 0);
        self->record(RecordKind::Key, ::GetForegroundWindow(), k->vkCode, k->scanCode, f);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

const KindInfo* kindArgument(const char* commandLine)
{
    std::istringstream in(commandLine ? commandLine : "");
    std::string word;
    while (in >> word) {
        if (word == "--kind" && in >> word) {
            for (const auto& k : kKinds) {
                if (word == k.name)
                    return &k;
            }
        }
    }
    return nullptr;
}

} // namespace

int standinMain(HINSTANCE instance, const char* commandLine)
{
    const KindInfo* kind = kindArgument(commandLine);
    if (!kind)
        return 2;
    auto channel = standins::Channel::open(standins::channelArgument(commandLine, kDefaultChannel));
    if (!channel)
        return 2;
    WNDCLASSA plain{};
    plain.lpfnWndProc = ::DefWindowProcA;
    plain.hInstance = instance;
    plain.lpszClassName = "SoftphoneStandinPlain";
    ::RegisterClassA(&plain);
    Standin standin(*channel, *kind, instance);
    if (!standin.create())
        return 3;
    channel->announce(handleValue(standin.mainWindow()));
    return standin.run();
}

} // namespace softphone_standin

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    try {
        return softphone_standin::standinMain(instance, commandLine);
    } catch (...) {
        return 4;
    }
}
