// The 64-bit installer as a user runs it: silently installed per user, the
// program started from the installed folder, silently uninstalled while it
// runs. Everything it installed goes; what it did not install stays.

#include "telvane_process.h"

#include <platform/win/handles.h>
#include <platform/win/precise_clock.h>

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

using platform::win::UniqueFile;
using platform::win::UniqueHandle;
using platform::win::UniqueRegKey;

namespace {

constexpr DWORD kWaitMs = 60000;
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\telvane";
constexpr const wchar_t* kSettingsKey = L"Software\\Torvel\\Subkey";
constexpr const wchar_t* kUnrelatedKey = L"Software\\TelvaneInstallTest";
const std::vector<std::wstring> kInstalledFiles = {L"telvane.exe",  L"Quorvex.dll", L"CM_HID.dll", L"handsetprobe.exe",
                                                   L"README.txt",   L"LICENSE.txt", L"uninstall.exe"};

// The installer named by the build, as a Windows path ("/x/y" is "Z:\x\y").
std::wstring setupPath()
{
    wchar_t value[1024] = {};
    if (::GetEnvironmentVariableW(L"TELVANE_SETUP_EXE", value, 1024) == 0)
        return {};
    std::wstring path = value;
    if (!path.empty() && path[0] == L'/')
        path = L"Z:" + path;
    for (auto& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

std::wstring folder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring beside(const wchar_t* file)
{
    wchar_t path[MAX_PATH * 2] = {};
    std::wstring dir(path, ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2));
    return dir.substr(0, dir.find_last_of(L'\\') + 1) + file;
}

bool readString(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring* out = nullptr)
{
    wchar_t data[1024] = {};
    DWORD bytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    HKEY raw = nullptr;
    if (::RegOpenKeyExW(root, key, 0, KEY_READ, &raw) != ERROR_SUCCESS)
        return false;
    UniqueRegKey k(raw);
    if (::RegQueryValueExW(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) != ERROR_SUCCESS)
        return false;
    if (out)
        *out = data;
    return true;
}

bool keyExists(HKEY root, const wchar_t* key)
{
    HKEY raw = nullptr;
    if (::RegOpenKeyExW(root, key, 0, KEY_READ, &raw) != ERROR_SUCCESS)
        return false;
    UniqueRegKey k(raw);
    return true;
}

void writeValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    HKEY raw = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr), ERROR_SUCCESS);
    UniqueRegKey k(raw);
    ASSERT_EQ(::RegSetValueExW(k.get(), name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
}

// The fixed file version of the version resource, all four numbers; empty without one.
std::string fileVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<BYTE> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
        return {};
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

// Runs a program and waits for it and every process it starts (the
// uninstaller hands over to a copy of itself). Answers the first one's exit
// code, or -1 when something was still running at the deadline; a job ends
// whatever is left.
long runAndWait(const std::wstring& exe, const std::wstring& arguments)
{
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                          nullptr, &si, &pi))
        return -2;
    ::AssignProcessToJobObject(job.get(), pi.hProcess);
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    UniqueHandle process(pi.hProcess);
    if (::WaitForSingleObject(process.get(), kWaitMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    const double deadline = platform::win::qpcMs() + kWaitMs;
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!::QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting,
                                         sizeof accounting, nullptr) ||
            accounting.ActiveProcesses == 0)
            break;
        if (platform::win::qpcMs() >= deadline)
            return -1;
        ::Sleep(20);
    }
    return static_cast<long>(code);
}

class InstallerTest : public testing::Test {
protected:
    void SetUp() override
    {
        setup_ = setupPath();
        if (setup_.empty() || !exists(setup_))
            GTEST_SKIP() << "no x64 installer at TELVANE_SETUP_EXE; scripts/package.sh builds it";
        // Wine's desktop integration, started by every new shortcut, can linger
        // long after the installer; it is no part of what is tested here.
        wchar_t overrides[512] = {};
        ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
        std::wstring withMenus = overrides;
        withMenus += withMenus.empty() ? L"winemenubuilder.exe=d" : L";winemenubuilder.exe=d";
        ::SetEnvironmentVariableW(L"WINEDLLOVERRIDES", withMenus.c_str());
        installDir_ = folder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\telvane";
        menuDir_ = folder(CSIDL_PROGRAMS) + L"\\telvane";
        neighbour_ = folder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\keep-me.txt";

        // What the installer must leave alone: a file beside its folder, another
        // program's start-up entry, an unrelated key, and the handset setting.
        ::CreateDirectoryW((folder(CSIDL_LOCAL_APPDATA) + L"\\Programs").c_str(), nullptr);
        HANDLE f = ::CreateFileW(neighbour_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        ::CloseHandle(f);
        const wchar_t other[] = L"C:\\other\\program.exe";
        writeValue(HKEY_CURRENT_USER, kRunKey, L"OtherProgram", REG_SZ, other, sizeof other);
        const DWORD one = 1, selection = 3;
        writeValue(HKEY_CURRENT_USER, kUnrelatedKey, L"keep", REG_DWORD, &one, sizeof one);
        writeValue(HKEY_CURRENT_USER, kSettingsKey, L"type", REG_DWORD, &selection, sizeof selection);
    }

    void TearDown() override
    {
        if (setup_.empty())
            return;
        ::DeleteFileW(neighbour_.c_str());
        HKEY raw = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &raw) == ERROR_SUCCESS) {
            UniqueRegKey k(raw);
            ::RegDeleteValueW(k.get(), L"OtherProgram");
        }
        ::RegDeleteKeyW(HKEY_CURRENT_USER, kUnrelatedKey);
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &raw) == ERROR_SUCCESS) {
            UniqueRegKey k(raw);
            ::RegDeleteValueW(k.get(), L"type");
        }
    }

    // Per user by default; `/ALLUSERS` for the machine (Wine runs as administrator).
    void useMachineWide()
    {
        root_ = HKEY_LOCAL_MACHINE;
        installDir_ = folder(CSIDL_PROGRAM_FILES) + L"\\telvane";
        menuDir_ = folder(CSIDL_COMMON_PROGRAMS) + L"\\telvane";
    }

    void install(const wchar_t* arguments = L"/S")
    {
        ASSERT_EQ(runAndWait(setup_, arguments), 0);
        for (const auto& f : kInstalledFiles)
            EXPECT_TRUE(exists(installDir_ + L"\\" + f)) << "missing " << std::string(f.begin(), f.end());
        std::wstring run;
        ASSERT_TRUE(readString(root_, kRunKey, L"telvane", &run));
        EXPECT_EQ(run, L"\"" + installDir_ + L"\\telvane.exe\"");
        EXPECT_TRUE(exists(menuDir_ + L"\\telvane.lnk"));
        EXPECT_TRUE(keyExists(root_, kUninstallKey));
    }

    // Waits out the uninstaller and everything it started.
    void uninstall(const wchar_t* arguments)
    {
        ASSERT_EQ(runAndWait(installDir_ + L"\\uninstall.exe", arguments), 0);
        EXPECT_FALSE(exists(installDir_)) << "the installed folder is gone";
        EXPECT_FALSE(exists(menuDir_)) << "the Start-menu folder is gone";
        EXPECT_FALSE(readString(root_, kRunKey, L"telvane"));
        EXPECT_FALSE(keyExists(root_, kUninstallKey));
        // Not installed by it, so still there.
        EXPECT_TRUE(exists(neighbour_));
        EXPECT_TRUE(readString(HKEY_CURRENT_USER, kRunKey, L"OtherProgram"));
        EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kUnrelatedKey));
    }

    std::wstring setup_, installDir_, menuDir_, neighbour_;
    HKEY root_ = HKEY_CURRENT_USER;
};

bool settingKept()
{
    HKEY raw = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &raw) != ERROR_SUCCESS)
        return false;
    UniqueRegKey k(raw);
    DWORD value = 0, bytes = sizeof value;
    return ::RegQueryValueExW(k.get(), L"type", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes) ==
               ERROR_SUCCESS &&
           value == 3;
}

} // namespace

TEST_F(InstallerTest, InstallsRunsAndUninstallsWhileRunning)
{
    install();
    if (HasFatalFailure())
        return;

    // One version number, as Windows reads it: the installer's and each binary's.
    const std::string version = TELVANE_VERSION_FOUR;
    EXPECT_EQ(fileVersion(setup_), version);
    for (const wchar_t* f : {L"telvane.exe", L"Quorvex.dll", L"CM_HID.dll", L"handsetprobe.exe"})
        EXPECT_EQ(fileVersion(installDir_ + L"\\" + f), version) << std::string(f, f + wcslen(f));

    // The simulated handset in place of the real one, then the installed program.
    ASSERT_TRUE(::CopyFileW(beside(L"CM_HID.dll").c_str(), (installDir_ + L"\\CM_HID.dll").c_str(), FALSE));
    auto p = wine_tests::TelvaneProcess::launch(true, installDir_ + L"\\telvane.exe");
    ASSERT_TRUE(p && p->mainWindow());
    EXPECT_TRUE(p->visible());

    // The uninstaller ends it as its "Close" command does, and keeps the setting.
    uninstall(L"/S");
    EXPECT_TRUE(p->waitExit(10000)) << "the uninstaller ended the running program";
    EXPECT_TRUE(settingKept());
}

// A telvane that cannot answer "Close" in time, as on a loaded machine: here
// suspended. The uninstaller ends it and still removes everything.
TEST_F(InstallerTest, UninstallEndsATelvaneThatDoesNotClose)
{
    install();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(::CopyFileW(beside(L"CM_HID.dll").c_str(), (installDir_ + L"\\CM_HID.dll").c_str(), FALSE));
    auto p = wine_tests::TelvaneProcess::launch(true, installDir_ + L"\\telvane.exe");
    ASSERT_TRUE(p && p->mainWindow());
    using SuspendProcess = LONG(NTAPI*)(HANDLE);
    const auto suspend = reinterpret_cast<SuspendProcess>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSuspendProcess")));
    ASSERT_NE(suspend, nullptr);
    ASSERT_EQ(suspend(p->process()), 0);

    uninstall(L"/S");
    EXPECT_TRUE(p->waitExit(10000)) << "the uninstaller ended the program";
}

// A file it cannot remove fails the uninstall instead of passing for success;
// its entries and the uninstaller stay, so it can be run again.
TEST_F(InstallerTest, UninstallThatCannotRemoveAFileFailsAndCanRunAgain)
{
    install();
    if (HasFatalFailure())
        return;
    const std::wstring held = installDir_ + L"\\README.txt";
    UniqueFile holder(::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder) << "another program holds a file, sharing nothing";

    // Run in place (_?=) its exit code is the outcome; otherwise it hands
    // over to a copy of itself and exits at once.
    EXPECT_EQ(runAndWait(installDir_ + L"\\uninstall.exe", L"/S /REMOVESETTINGS _?=" + installDir_), 2);
    EXPECT_TRUE(exists(held));
    EXPECT_TRUE(exists(installDir_ + L"\\uninstall.exe"));
    EXPECT_TRUE(readString(root_, kRunKey, L"telvane"));
    EXPECT_TRUE(keyExists(root_, kUninstallKey));
    EXPECT_TRUE(settingKept()) << "nothing past the failure is done";

    holder.reset();
    uninstall(L"/S");
}

TEST_F(InstallerTest, UninstallRemovesTheSettingWhenAsked)
{
    install();
    if (HasFatalFailure())
        return;
    uninstall(L"/S /REMOVESETTINGS");
    EXPECT_FALSE(settingKept());
}

TEST_F(InstallerTest, AllUsersInstallsForTheMachine)
{
    useMachineWide();
    install(L"/S /ALLUSERS");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(readString(HKEY_CURRENT_USER, kRunKey, L"telvane")) << "no per-user entry";
    uninstall(L"/S");
    EXPECT_TRUE(settingKept());
}
