// The control dialog and the COM server entry points.

#include "quorvex_session.h"

#include <platform/win/handles.h>

#include <objbase.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace wine_tests;

namespace {

// {4b2af4ef-0f21-4aa6-8a3a-5f0d925d49d6}: the library's type library.
const GUID kTypeLibId = {0x4b2af4ef, 0x0f21, 0x4aa6, {0x8a, 0x3a, 0x5f, 0x0d, 0x92, 0x5d, 0x49, 0xd6}};

template <typename F>
F entry(const char* name)
{
    HMODULE module = ::GetModuleHandleA("Quorvex.dll");
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

using HrVoid = HRESULT(WINAPI*)();
using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

bool waitHidden(HWND w, DWORD timeoutMs)
{
    const double deadline = nowMs() + timeoutMs;
    while (::IsWindowVisible(w)) {
        if (nowMs() >= deadline)
            return false;
        ::Sleep(2);
    }
    return true;
}

} // namespace

TEST(QuorvexWindow, ControlDialogStaysHiddenAndCannotBeClosedFromTheKeyboard)
{
    QuorvexSession s;
    s.waitKeysEnabled(s.plugIn());
    HWND control = QuorvexSession::controlWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(::IsWindowVisible(control));

    // Shown from outside, it is hidden again by its 100 ms timer.
    ::ShowWindow(control, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(::IsWindowVisible(control));
    const double shown = nowMs();
    ASSERT_TRUE(waitHidden(control, kWaitMs));
    std::printf("hidden again after %.1f ms\n", nowMs() - shown);

    // Enter and Escape, as commands and as keys, leave it running.
    ::SendMessageA(control, WM_COMMAND, IDOK, 0);
    ::SendMessageA(control, WM_COMMAND, IDCANCEL, 0);
    ::SendMessageA(control, WM_KEYDOWN, VK_ESCAPE, 0);
    ::SendMessageA(control, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(::IsWindow(control));
    s.sync(); // keys still flow
}

TEST(QuorvexWindow, DeviceChangeMessagesReachCmHid)
{
    QuorvexSession s;
    HWND control = QuorvexSession::controlWindow();
    ASSERT_NE(control, nullptr);
    const std::uint64_t from = s.handset().recordCount();
    ::SendMessageA(control, WM_DEVICECHANGE, 0x8000, 0);
    auto r = s.handset().waitRecord(from, [](const Record& rec) { return is(rec, RecordKind::DeviceChange); }, kWaitMs);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->record.a, 0x8000u);
}

// Any program can post CM_HID's registered messages to the control window (or
// send them); only what the library's forwarder posted is acted on.
TEST(QuorvexWindow, NotificationsFromElsewhereAreIgnored)
{
    QuorvexSession s;
    auto& h = s.handset();
    s.waitKeysEnabled(s.plugIn());
    HWND control = QuorvexSession::controlWindow();
    ASSERT_NE(control, nullptr);

    // A real key; its report stays in word 48 after the read.
    const size_t seen = s.app().received().size();
    std::uint64_t from = h.recordCount();
    s.run(h.key(0x0000));
    Received key;
    ASSERT_TRUE(s.app().waitFor(kKeyDown, seen, kWaitMs, &key));
    EXPECT_EQ(key.wParam, 1u);
    auto read = h.waitRecord(from, [](const Record& r) { return isRead(r, 48); }, kWaitMs);
    ASSERT_TRUE(read);
    ASSERT_TRUE(h.waitRecord(
        read->index, [&](const Record& r) { return r.thread == read->record.thread && isPins(r, 0x00); }, kWaitMs));

    // From a thread that is not CM_HID's callback: "a key is waiting" (which
    // would read word 48 and deliver its key again), "pins released", an
    // arrival; posted, and the first also sent.
    from = h.recordCount();
    const UINT gpio = ::RegisterWindowMessageA("zz-WM_CM_HID_GPIO");
    const UINT added = ::RegisterWindowMessageA("zz-WM_CM_HID_DEV_ADDED");
    std::thread other([&] {
        ::PostMessageA(control, gpio, 2, 0);
        ::PostMessageA(control, gpio, 12, 0);
        ::PostMessageA(control, added, 0, 0);
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutA(control, gpio, 2, 0, SMTO_NORMAL, kWaitMs, &answer);
    });
    other.join();
    s.sync(); // queued after all of them; real notifications still work

    const auto got = s.receivedSince(seen);
    ASSERT_EQ(got.size(), 2u) << "the key once, then the marker key; no second key, no arrival";
    EXPECT_EQ(got[1].wParam, 18u);
    // What the control thread did to the chip before the marker's read (the
    // ACK worker's handshakes may fall anywhere).
    const DWORD controlThread = read->record.thread;
    int reads = 0, releases = 0, arrivalCommands = 0;
    for (const auto& r : h.records(from)) {
        if (isRead(r.record, 48) && r.record.c == 1 && r.record.b == 0x41)
            break;
        arrivalCommands += isTaken(r.record, 0x0030);
        if (r.record.thread != controlThread)
            continue;
        reads += isRead(r.record, 48);
        releases += isPins(r.record, 0x00);
    }
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(arrivalCommands, 0);
}

TEST(QuorvexCom, ServerWithATypeLibraryAndNoClasses)
{
    auto canUnload = entry<HrVoid>("DllCanUnloadNow");
    auto getClass = entry<GetClassObject>("DllGetClassObject");
    auto reg = entry<HrVoid>("DllRegisterServer");
    auto unreg = entry<HrVoid>("DllUnregisterServer");
    ASSERT_TRUE(canUnload && getClass && reg && unreg);

    EXPECT_EQ(canUnload(), S_OK) << "nothing runs before InitCM108Control";
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClass(GUID_NULL, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(reg(), S_OK);
    ITypeLib* lib = nullptr;
    ASSERT_EQ(::LoadRegTypeLib(kTypeLibId, 1, 0, 0, &lib), S_OK);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid({0x68099339, 0x438b, 0x40ea, {0xa2, 0x49, 0x2e, 0x32, 0x8f, 0x6f, 0xea, 0xe2}},
                                     &info),
              S_OK);
    info->Release();
    lib->Release();

    EXPECT_EQ(unreg(), S_OK);
    lib = nullptr;
    EXPECT_NE(::LoadRegTypeLib(kTypeLibId, 1, 0, 0, &lib), S_OK);
    if (lib)
        lib->Release();

    QuorvexSession s;
    EXPECT_EQ(canUnload(), S_FALSE) << "its threads run now";
}

namespace {

// The loader lock, held by the calling thread. A thread started meanwhile waits
// for it before it runs any code of its own (it attaches to the loaded modules
// first), so nothing it would do can happen until this lets go.
class LoaderLock {
public:
    LoaderLock()
    {
        HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
        lock_ = reinterpret_cast<Lock>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "LdrLockLoaderLock")));
        unlock_ = reinterpret_cast<Unlock>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
        held_ = lock_ && unlock_ && lock_(0, nullptr, &cookie_) == 0;
    }
    ~LoaderLock()
    {
        if (held_)
            unlock_(0, cookie_);
    }
    LoaderLock(const LoaderLock&) = delete;
    LoaderLock& operator=(const LoaderLock&) = delete;

    explicit operator bool() const { return held_; }

private:
    using Lock = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
    using Unlock = LONG(NTAPI*)(ULONG, ULONG_PTR);
    Lock lock_ = nullptr;
    Unlock unlock_ = nullptr;
    ULONG_PTR cookie_ = 0;
    bool held_ = false;
};

std::vector<DWORD> threadsOfThisProcess()
{
    std::vector<DWORD> ids;
    platform::win::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    if (!snapshot || !::Thread32First(snapshot.get(), &entry))
        return ids;
    do {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            ids.push_back(entry.th32ThreadID);
    } while (::Thread32Next(snapshot.get(), &entry));
    return ids;
}

} // namespace

// Closed before the control dialog exists: no thread of the library has run
// yet when the close comes, whatever the machine's load.
TEST(QuorvexWindow, CloseBeforeTheControlDialogExistsEndsItUnheard)
{
    AppWindow app({kAdded, kRemoved, kChanged, kKeyUp, kKeyDown});
    auto driver = simhandset::HandsetDriver::connect();
    ASSERT_TRUE(driver);
    const std::uint64_t from = driver->recordCount();
    const std::vector<DWORD> before = threadsOfThisProcess();
    std::vector<platform::win::UniqueHandle> started;
    {
        LoaderLock held;
        ASSERT_TRUE(held) << "the loader lock could not be taken";
        InitCM108Control(app.hwnd(), app.id(kAdded), app.id(kRemoved), app.id(kChanged), app.id(kKeyUp),
                         app.id(kKeyDown), 0, 0);
        EXPECT_TRUE(CloseCM108Control());
        for (DWORD id : threadsOfThisProcess()) {
            if (std::find(before.begin(), before.end(), id) == before.end())
                started.emplace_back(::OpenThread(SYNCHRONIZE, FALSE, id));
        }
    }
    ASSERT_EQ(started.size(), 2u) << "the library starts its control thread and an ACK worker";
    ASSERT_TRUE(started[0] && started[1]);

    // The ACK worker runs until StopACK: the first of the two to end is the
    // control thread, and it ends once its dialog has.
    const HANDLE threads[] = {started[0].get(), started[1].get()};
    ASSERT_LT(::WaitForMultipleObjects(2, threads, FALSE, kWaitMs), WAIT_OBJECT_0 + 2) << "the control dialog stayed";
    EXPECT_EQ(QuorvexSession::controlWindow(), nullptr);
    for (const auto& r : driver->records(from))
        EXPECT_FALSE(is(r.record, RecordKind::StartDetection)) << "detection started after the close";
    EXPECT_TRUE(app.received().empty()) << "the handset was heard after the close";
}

// Closed once detection runs: the dialog ends, and what the handset does then
// reaches nobody.
TEST(QuorvexWindow, CloseRightAfterDetectionStartsEndsTheControlDialog)
{
    AppWindow app({kAdded, kRemoved, kChanged, kKeyUp, kKeyDown});
    auto driver = simhandset::HandsetDriver::connect();
    ASSERT_TRUE(driver);
    const std::uint64_t from = driver->recordCount();
    InitCM108Control(app.hwnd(), app.id(kAdded), app.id(kRemoved), app.id(kChanged), app.id(kKeyUp),
                     app.id(kKeyDown), 0, 0);
    ASSERT_TRUE(driver->waitRecord(from, [](const Record& r) { return is(r, RecordKind::StartDetection); }, kWaitMs));
    EXPECT_TRUE(CloseCM108Control());

    const double deadline = nowMs() + kWaitMs;
    while (QuorvexSession::controlWindow() && nowMs() < deadline)
        ::Sleep(5);
    ASSERT_EQ(QuorvexSession::controlWindow(), nullptr);
    ASSERT_TRUE(driver->waitExecuted(driver->plug(), kWaitMs));
    ASSERT_TRUE(driver->waitExecuted(driver->key(0x41), kWaitMs));
    EXPECT_FALSE(app.waitCount(1, 1000)) << "a notification reached the application after the close";
}
