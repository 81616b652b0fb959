// The real Quorvex.dll over the hardware CM_HID.dll, where no CM108 exists:
// the library starts, reports nothing, and its signalling neither hangs nor
// crashes while every chip call fails.

#include "app_window.h"

#include <quorvex/quorvex.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::vector<std::string> kNames = {"PELLICOR_ADDED", "PELLICOR_REMOVED", "PELLICOR_CHANGED", "KEY_UP_MESSAGE",
                                         "KEY_DOWN_MESSAGE"};

TEST(QuorvexOverHardware, StartsReportsNothingAndSignallingReturns)
{
    wine_tests::AppWindow app(kNames);
    ASSERT_TRUE(InitCM108Control(app.hwnd(), app.id("PELLICOR_ADDED"), app.id("PELLICOR_REMOVED"),
                                 app.id("PELLICOR_CHANGED"), app.id("KEY_UP_MESSAGE"), app.id("KEY_DOWN_MESSAGE"), 0,
                                 0));

    // The control thread has started detection once the library's device window exists.
    HWND device = nullptr;
    const DWORD deadline = ::GetTickCount() + 10000;
    while (!(device = ::FindWindowExW(HWND_MESSAGE, nullptr, L"CmHidDeviceWatch", nullptr)) &&
           ::GetTickCount() < deadline)
        ::Sleep(10);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(TurnOnBuzzer(1), 0);
    FlashLEDPattern(3);
    EXPECT_EQ(TurnOnBuzzer(0), 0);

    // A device change reaches the library, which finds nothing to report.
    DWORD_PTR result = 0;
    ASSERT_NE(::SendMessageTimeoutW(device, WM_DEVICECHANGE, 0x0007 /* DBT_DEVNODES_CHANGED */, 0, SMTO_ABORTIFHUNG,
                                    10000, &result),
              0);

    // CM_HID's notifications are posted to the control window, and the close
    // request is posted after them: once that window has gone, whatever they
    // would have passed on to the application has arrived.
    auto controlWindow = [] {
        return wine_tests::findProcessWindow(::GetCurrentProcessId(), [](HWND hwnd) {
            char cls[16] = {};
            ::GetClassNameA(hwnd, cls, sizeof cls);
            return std::string(cls) == "#32770";
        });
    };
    ASSERT_NE(controlWindow(), nullptr);
    EXPECT_TRUE(CloseCM108Control());
    const DWORD closeDeadline = ::GetTickCount() + 10000;
    while (controlWindow() && ::GetTickCount() < closeDeadline)
        ::Sleep(5);
    ASSERT_EQ(controlWindow(), nullptr);
    EXPECT_TRUE(app.received().empty());
}

} // namespace
