#include <skype/win/skype_number_field.h>

#include <atomic>
#include <cstring>

namespace skype::win {

namespace {
// Written by the poller's thread, read by the main window's.
std::atomic<HWND> g_numberField{nullptr};
// Skype's window may hang; the poller must not hang with it.
constexpr UINT kSendTimeoutMs = 1000;
} // namespace

BOOL CALLBACK findSkypeNumberField(HWND child, LPARAM)
{
    char className[100] = {};
    ::GetClassNameA(child, className, 99);
    if (std::strstr(className, "tSkMainForm")) {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutA(child, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                              kSendTimeoutMs, &answer);
    }
    if (std::strstr(className, "Edit"))
        g_numberField.store(child);
    return TRUE;
}

HWND skypeNumberField() { return g_numberField.load(); }

} // namespace skype::win
