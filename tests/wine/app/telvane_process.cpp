/*
 * Runs telvane.exe as a child of the test and drives it from outside. launch starts it suspended
 * inside a job that ends it when the job handle closes, and can poll until its main window carries
 * the expected caption. send, command and the getters then talk to that window with timed
 * SendMessage calls, and send throws when the window does not answer within kSendTimeoutMs. Free
 * functions read, write and delete the stored selection value in the current user's registry.
 */
#include "telvane_process.h"

#include "app_window.h"

#include <stdexcept>
#include <vector>

namespace wine_tests {

namespace {

constexpr DWORD kSendTimeoutMs = 15000;
constexpr const char* kSelectionKey = "Software\\Torvel\\Subkey";

std::wstring besideThisProgram(const wchar_t* file)
{
    // A buffer of 4*MAX_PATH characters; the directory part ends after the last backslash or
    // slash, and file is appended to it.
    std::vector<wchar_t> path(MAX_PATH * 4);
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring dir(path.data(), n);
    dir.erase(dir.find_last_of(L"\\/") + 1);
    return dir + file;
}

} // namespace

std::unique_ptr<TelvaneProcess> TelvaneProcess::launch(bool waitForWindow, const std::wstring& exePath)
{
    std::unique_ptr<TelvaneProcess> p(new TelvaneProcess());
    // JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE ends the process when job_ is closed, including when the
    // test program itself exits.
    p->job_.reset(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(p->job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::wstring exe = exePath.empty() ? besideThisProgram(L"telvane.exe") : exePath;
    // The path is quoted as the first argument for paths with spaces; CreateProcessW needs
    // writable command-line storage, hence data().
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CREATE_SUSPENDED lets the process join the job before it runs any code; it is resumed only
    // after the assignment.
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                          &si, &pi))
        throw std::runtime_error("telvane.exe did not start");
    ::AssignProcessToJobObject(p->job_.get(), pi.hProcess);
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    p->process_.reset(pi.hProcess);
    p->processId_ = pi.dwProcessId;

    if (waitForWindow) {
        // Polls every 10 ms for up to 15 s and stops early if the process exits; window_ then
        // stays null and launch throws.
        const double deadline = nowMs() + 15000;
        while (!(p->window_ = p->findWindow()) && nowMs() < deadline && p->running())
            ::Sleep(10);
        if (!p->window_)
            throw std::runtime_error("telvane.exe showed no main window");
        // Initialisation has run to its end once the window answers.
        p->send(WM_NULL);
    }
    return p;
}

TelvaneProcess::~TelvaneProcess()
{
    // Ends a still running program and waits up to 5 s for it. The job handle, released afterwards
    // with the other members, would end it too.
    if (running()) {
        ::TerminateProcess(process_.get(), 0xDEAD);
        ::WaitForSingleObject(process_.get(), 5000);
    }
}

HWND TelvaneProcess::findWindow() const
{
    return findProcessWindow(processId_, [](HWND hwnd) {
        // Captions longer than 127 characters are cut and so never match kTelvaneCaption.
        wchar_t caption[128] = {};
        ::GetWindowTextW(hwnd, caption, static_cast<int>(std::size(caption)));
        return std::wstring(caption) == kTelvaneCaption;
    });
}

// A zero-time wait returns WAIT_TIMEOUT only while the process handle is unsignalled, that is,
// while the process runs.
bool TelvaneProcess::running() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

bool TelvaneProcess::waitExit(DWORD timeoutMs, DWORD* code) const
{
    if (::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (code)
        ::GetExitCodeProcess(process_.get(), code);
    return true;
}

std::wstring TelvaneProcess::controlText(int id) const
{
    // WM_GETTEXT is sent because GetWindowText does not read another process's control text. On a
    // timeout or a missing control, the zero-filled buffer yields an empty string.
    wchar_t text[256] = {};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(control(id), WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                          kSendTimeoutMs, &ignored);
    return text;
}

// Reads the combo box that the tests select in as control 1012; CB_GETCURSEL returns CB_ERR (-1)
// when nothing is selected.
int TelvaneProcess::comboSelection() const { return static_cast<int>(::SendMessageW(control(1012), CB_GETCURSEL, 0, 0)); }

LRESULT TelvaneProcess::sendRegistered(const char* name, WPARAM wParam, LPARAM lParam) const
{
    // RegisterWindowMessageA gives the same id for the same name in every process, so this reaches
    // the program's handler for that name.
    return send(::RegisterWindowMessageA(name), wParam, lParam);
}

LRESULT TelvaneProcess::send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    DWORD_PTR result = 0;
    // Waits up to 15 s. A failure or timeout throws instead of returning a value the caller could
    // take for an answer.
    if (!::SendMessageTimeoutA(window_, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result))
        throw std::runtime_error("telvane's main window did not answer");
    return static_cast<LRESULT>(result);
}

void TelvaneProcess::command(UINT id) const
{
    // Sent rather than posted as the menu does, so that it has been handled on return.
    send(WM_COMMAND, id, 0);
}

bool TelvaneProcess::waitVisible(bool shown, DWORD timeoutMs) const
{
    const double deadline = nowMs() + timeoutMs;
    // Polls every 5 ms; a window that already has the asked visibility returns true at once.
    while (visible() != shown) {
        if (nowMs() >= deadline)
            return false;
        ::Sleep(5);
    }
    return true;
}

void TelvaneProcess::kill()
{
    ::TerminateProcess(process_.get(), 0xDEAD);
    ::WaitForSingleObject(process_.get(), 5000);
}

// Removes the whole key and with it the "type" value; the result is not checked.
void deleteStoredSelection() { ::RegDeleteKeyA(HKEY_CURRENT_USER, kSelectionKey); }

void storeSelection(DWORD value)
{
    // RegCreateKeyExA opens the key if it exists or creates it; the value is written as a
    // REG_DWORD named "type".
    platform::win::UniqueRegKey key;
    ::RegCreateKeyExA(HKEY_CURRENT_USER, kSelectionKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr);
    ::RegSetValueExA(key.get(), "type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool storedSelection(DWORD* value, DWORD* type)
{
    platform::win::UniqueRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSelectionKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    // size limits the read to a DWORD. A larger value fails with ERROR_MORE_DATA and gives false.
    // A value of another type that fits succeeds, and *type lets the caller tell.
    DWORD size = sizeof *value, kind = 0;
    if (::RegQueryValueExA(key.get(), "type", nullptr, &kind, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        return false;
    if (type)
        *type = kind;
    return true;
}

} // namespace wine_tests
