// The hardware CM_HID.dll and handsetprobe.exe under Wine, which shows no
// CM108: nothing is reported, every call fails at once without blocking, and
// device changes for other devices are ignored.

#include <cmhid/cm_hid.h>
#include <cmhid/win/hid_devices.h>

#include <platform/win/handles.h>
#include <platform/win/sync.h>

#include <gtest/gtest.h>

#include <dbt.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::wstring exeDirectory()
{
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// The hardware build, loaded by path: the simulated one sits beside the tests.
struct HardwareLibrary {
    HardwareLibrary() : module(::LoadLibraryW((exeDirectory() + L"hardware\\CM_HID.dll").c_str()))
    {
        if (!module)
            return;
        bind(start, "StartDeviceDetectionProc");
        bind(deviceChange, "HandleUsbDeviceChange");
        bind(setGpio, "SetGPIOState");
        bind(readEeprom, "ReadEEPROM");
        bind(writeEeprom, "WriteEEPROM");
    }
    template <typename F>
    void bind(F& f, const char* name)
    {
        // Through void*: FARPROC has no parameters to match.
        f = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module.get(), name)));
    }
    bool complete() const { return module && start && deviceChange && setGpio && readEeprom && writeEeprom; }

    platform::win::UniqueModule module;
    decltype(&::StartDeviceDetectionProc) start = nullptr;
    decltype(&::HandleUsbDeviceChange) deviceChange = nullptr;
    decltype(&::SetGPIOState) setGpio = nullptr;
    decltype(&::ReadEEPROM) readEeprom = nullptr;
    decltype(&::WriteEEPROM) writeEeprom = nullptr;
};

platform::win::SrwMutex gNotesLock;
std::vector<std::pair<UINT, WPARAM>> gNotes;

BOOL WINAPI recordNote(UINT message, WPARAM wParam, LPARAM)
{
    std::lock_guard<platform::win::SrwMutex> guard(gNotesLock);
    gNotes.emplace_back(message, wParam);
    return TRUE;
}

std::vector<std::pair<UINT, WPARAM>> notes()
{
    std::lock_guard<platform::win::SrwMutex> guard(gNotesLock);
    return gNotes;
}

constexpr USHORT kVendor = 0x0D8C;
constexpr USHORT kProduct = 0x000C;
// While Wine's device host winds down its virtual HID devices, opening them
// can take the library's thread several seconds: no abort as "hung" after 5 s.
constexpr UINT kRoundTripMs = 30000;

class HardwareLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.complete()); }

    void startDetection(USHORT vendor = kVendor, USHORT product = kProduct)
    {
        ASSERT_EQ(lib.start(&recordNote, 101, 102, 103, 104, 105, 106, 107, 108, 109, vendor, product), 1);
        // The library's own window appears once its thread runs.
        const DWORD deadline = ::GetTickCount() + 10000;
        while (!(window = ::FindWindowExW(HWND_MESSAGE, nullptr, L"CmHidDeviceWatch", nullptr)) &&
               ::GetTickCount() < deadline)
            ::Sleep(10);
        ASSERT_NE(window, nullptr);
        roundTrip();
    }

    // A device change sent to the library's window is answered after its
    // rescan and the delivery of what it found, so afterwards nothing is pending.
    void roundTrip(LPARAM lParam = 0)
    {
        DWORD_PTR result = 0;
        ASSERT_NE(
            ::SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, lParam, SMTO_NORMAL, kRoundTripMs, &result),
            0);
    }

    void expectEveryCallFails()
    {
        USHORT word = 0xBEEF;
        EXPECT_EQ(lib.setGpio(0x0C, 0x0C), 0);
        EXPECT_EQ(lib.setGpio(0x00, 0x0C), 0);
        EXPECT_EQ(lib.readEeprom(48, &word), 0);
        EXPECT_EQ(lib.readEeprom(32, &word), 0);
        EXPECT_EQ(lib.readEeprom(32, nullptr), 0);
        EXPECT_EQ(lib.readEeprom(-1, &word), 0);
        EXPECT_EQ(lib.readEeprom(1000, &word), 0);
        EXPECT_EQ(word, 0xBEEF);
        lib.writeEeprom(32, 0x0011);
        lib.writeEeprom(64, 0x0011);
    }

    HardwareLibrary lib;
    HWND window = nullptr;
};

TEST_F(HardwareLibraryTest, CallsFailBeforeDetectionStarts)
{
    lib.deviceChange(DBT_DEVNODES_CHANGED, 0);
    expectEveryCallFails();
    EXPECT_TRUE(notes().empty());
}

TEST_F(HardwareLibraryTest, StartWithoutAHandsetReportsNothingAndEveryCallFails)
{
    startDetection();
    expectEveryCallFails();
    roundTrip();
    EXPECT_TRUE(notes().empty());
}

TEST_F(HardwareLibraryTest, DeviceChangesForOtherDevicesAreIgnored)
{
    startDetection();

    // Wine's own HID mouse arriving and leaving, with a well-formed record.
    const wchar_t path[] = L"\\\\?\\hid#vid_845e&pid_0001#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    std::vector<std::uint64_t> storage((sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + sizeof(path)) / 8 + 1);
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    record->dbcc_size = static_cast<DWORD>(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + sizeof(path));
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(record->dbcc_name, path, sizeof(path));
    const LPARAM wellFormed = reinterpret_cast<LPARAM>(record);

    const struct {
        const char* name;
        WPARAM wParam;
        LPARAM lParam;
    } rows[] = {
        {"arrival of another device", DBT_DEVICEARRIVAL, wellFormed},
        {"removal of another device", DBT_DEVICEREMOVECOMPLETE, wellFormed},
        {"nodes changed", DBT_DEVNODES_CHANGED, 0},
        {"arrival with a pointer nobody may read", DBT_DEVICEARRIVAL, 0x10},
        {"removal with a pointer nobody may read", DBT_DEVICEREMOVECOMPLETE, static_cast<LPARAM>(-1)},
        {"query remove", DBT_DEVICEQUERYREMOVE, 0x10},
        {"unknown event", 0x1234, 0x10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        lib.deviceChange(row.wParam, row.lParam);
        DWORD_PTR result = 0;
        EXPECT_NE(::SendMessageTimeoutW(window, WM_DEVICECHANGE, row.wParam, row.lParam, SMTO_NORMAL, kRoundTripMs,
                                        &result),
                  0);
        roundTrip();
        EXPECT_TRUE(notes().empty());
    }
}

TEST_F(HardwareLibraryTest, PresentHidDeviceThatIsNoCm108IsNeverOpened)
{
    // Wine's virtual mouse, asked for by its IDs: present and read/write, but
    // its reports are not the chip's.
    constexpr USHORT kMouseVendor = 0x845E;
    constexpr USHORT kMouseProduct = 0x0001;
    const auto mice = cmhid::win::findHidDevices(kMouseVendor, kMouseProduct);
    // Wine's virtual HID devices come and go with its device host; without
    // the mouse there is nothing to refuse.
    if (mice.empty())
        GTEST_SKIP() << "Wine shows no virtual HID mouse (vid 845E, pid 0001) at the moment";
    ASSERT_TRUE(mice.front().caps);
    ASSERT_LT(mice.front().caps->outputLength, 5) << "the mouse now has reports of the chip's length";

    startDetection(kMouseVendor, kMouseProduct);
    roundTrip();
    if (cmhid::win::findHidDevices(kMouseVendor, kMouseProduct).empty())
        GTEST_SKIP() << "Wine's virtual HID mouse went away during the test";
    EXPECT_TRUE(notes().empty());
    expectEveryCallFails();
}

struct ProbeRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
};

ProbeRun runProbe(const std::wstring& arguments)
{
    ProbeRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (!::CreatePipe(&readRaw, &writeRaw, &inherit, 0))
        return run;
    platform::win::UniqueHandle readEnd(readRaw), writeEnd(writeRaw);
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd.get();
    si.hStdError = writeEnd.get();
    si.hStdInput = nullptr;
    std::wstring command = L"\"" + exeDirectory() + L"handsetprobe.exe\" " + arguments;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                          &pi))
        return run;
    platform::win::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    writeEnd.reset();
    char chunk[512];
    DWORD got = 0;
    while (run.output.size() < 256 * 1024 && ::ReadFile(readEnd.get(), chunk, sizeof(chunk), &got, nullptr) && got)
        run.output.append(chunk, got);
    if (::WaitForSingleObject(process.get(), 30000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.get(), &run.exitCode);
    else
        ::TerminateProcess(process.get(), 99);
    return run;
}

TEST(HandsetProbe, SaysThatNoHandsetIsPresent)
{
    const struct {
        const wchar_t* arguments;
    } rows[] = {{L""}, {L"list"}, {L"read"}, {L"watch 1"}, {L"ring on"}, {L"led 3"}, {L"write 32 0x0200"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "handsetprobe " << std::string(row.arguments, row.arguments + wcslen(row.arguments)));
        const ProbeRun run = runProbe(row.arguments);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_NE(run.output.find("No handset is present"), std::string::npos) << run.output;
    }
}

TEST(HandsetProbe, RefusesWordsOtherThanTheHandsetsAndBadArguments)
{
    for (const wchar_t* arguments : {L"write 2 0x1234", L"write 32 0x10000", L"led 5", L"ring maybe", L"watch x"}) {
        const ProbeRun run = runProbe(arguments);
        EXPECT_EQ(run.exitCode, 2u);
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
    }
}

TEST(HandsetProbe, ListsEveryHidInterfaceWithItsCapabilitiesAndAccess)
{
    const ProbeRun run = runProbe(L"list --all");
    // Wine's two virtual HID devices come and go with its device host: some
    // runs, seconds into a session, find none.
    if (run.exitCode == 1)
        GTEST_SKIP() << "Wine shows no HID interface at the moment:\n" << run.output;
    EXPECT_EQ(run.exitCode, 0u);
    // Wine's virtual mouse: found through SetupAPI, described through hid.dll.
    EXPECT_NE(run.output.find("vid_845e&pid_0001"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage page 0x01 usage 0x02"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("access: read/write"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("CM_HID.dll beside this program: CM108 access: simulated handset"), std::string::npos)
        << run.output;
}

} // namespace
