// The Win32 window system, bounded sends and discovery over real windows.

#include <softphones/win/softphone_desktop.h>
#include <softphones/core/softphone_discovery.h>

#include <platform/win/handles.h>
#include <platform/win/precise_clock.h>
#include <platform/win/thread.h>
#include <standin_driver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

using softphones::Window;
using softphones::win::Win32Desktop;

namespace {

// Creates an overlapped top-level window at 0,0 with size 200x100 and no parent or menu. It is
// owned by UniqueWindow, so it is destroyed at the end of scope. WS_VISIBLE is not given, so the
// window starts hidden, and the visibility checks below rely on that.
platform::win::UniqueWindow topLevel(const char* className, const char* title)
{
    return platform::win::UniqueWindow(::CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                                         nullptr, nullptr, nullptr, nullptr));
}

// Creates a visible BUTTON child. The id passed in the HMENU slot becomes the control id that
// controlId reads back. The handle is returned unowned and goes away with its parent.
HWND child(HWND parent, const char* text, int id)
{
    return ::CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

} // namespace

TEST(SoftphoneDesktop, ImageNameOfThisAndAnotherProcess)
{
    auto own = topLevel("STATIC", "own");
    ASSERT_TRUE(own);
    EXPECT_EQ("softphones_wine_tests.exe", softphones::win::processImageName(own.get()));

    auto standin = skype_standin::StandinDriver::launch();
    ASSERT_TRUE(standin);
    EXPECT_EQ("skype_standin.exe", softphones::win::processImageName(standin->apiWindow()));

    // No such window, so no process to read.
    EXPECT_EQ("", softphones::win::processImageName(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFFFFF0))));
}

// Checks that Win32Desktop keeps the image name it found for a window even after
// discoveryWalkEnded, as long as the owning process runs. Once that process has exited, imageName
// returns an empty string.
TEST(SoftphoneDesktop, ImageNamesAreKeptWhileTheirProcessRuns)
{
    auto standin = skype_standin::StandinDriver::launch();
    ASSERT_TRUE(standin);
    const HWND window = standin->apiWindow();
    softphones::win::Win32ProcessTable table;
    const std::uint32_t id = table.processId(window);
    // The table keeps this process handle open until close below, so the wait that follows can see
    // the process exit.
    const auto process = table.open(id);
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(table.running(process));
    EXPECT_EQ("skype_standin.exe", table.imageName(process));

    Win32Desktop d;
    EXPECT_EQ("skype_standin.exe", d.imageName(window));
    // Ending a discovery walk does not drop the kept name here, because the process is still
    // running.
    d.discoveryWalkEnded();
    EXPECT_EQ("skype_standin.exe", d.imageName(window)); // from what is kept

    ASSERT_TRUE(standin->end());
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process, 10000));
    EXPECT_FALSE(table.running(process)); // so its id is no longer taken for it
    table.close(process);
    // With the process gone and its handle closed, the kept name is no longer given for the
    // window.
    EXPECT_EQ("", d.imageName(window));
}

// Reads the title, the truncated class name, the control id, the descendants in order, the
// top-level list and the visibility of real windows through Win32Desktop.
TEST(SoftphoneDesktop, WindowPropertiesAndDescendants)
{
    // 120 characters is longer than the desktop's class-name buffer, so the result must be cut to
    // 98 characters plus the terminator.
    const std::string longName(120, 'C');
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.lpszClassName = longName.c_str();
    ASSERT_NE(::RegisterClassA(&wc), 0);
    auto main = topLevel(longName.c_str(), "Net2Phone CommCenter");
    ASSERT_TRUE(main);
    HWND dial = child(main.get(), "&Dial", 1337);
    // inner is a child of dial, not of main, so descendants must reach grandchildren and list dial
    // before inner.
    HWND inner = child(dial, "&1", 1007);

    Win32Desktop d;
    EXPECT_EQ("Net2Phone CommCenter", d.title(main.get()));
    EXPECT_EQ(longName.substr(0, 98), d.className(main.get())); // a buffer of 99
    EXPECT_EQ(1337, d.controlId(dial));
    EXPECT_EQ((std::vector<Window>{dial, inner}), d.descendants(main.get()));
    const auto top = d.topLevelWindows();
    EXPECT_NE(std::find(top.begin(), top.end(), main.get()), top.end());
    // The window starts hidden because topLevel does not pass WS_VISIBLE; show is what makes it
    // visible.
    EXPECT_FALSE(d.isVisible(main.get()));
    d.show(main.get(), softphones::ShowCommand::Show);
    EXPECT_TRUE(d.isVisible(main.get()));
}

TEST(SoftphoneDesktop, TitlesAreReadWithoutAMessageAsGetWindowTextReadsThem)
{
    // This program's own window on a thread that takes no messages: a
    // WM_GETTEXT would wait until the thread ends.
    std::atomic<HWND> window{nullptr};
    // Manual-reset events that start unsignalled. ready tells the test the window exists, and
    // release lets the worker return, which destroys the window.
    platform::win::UniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    platform::win::UniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The worker creates the window and then blocks for up to 10 s without a message loop, so no
    // message sent to the window can be answered.
    auto thread = platform::win::startThread([&] {
        // The title is wide and includes an é, so the check also covers conversion to the ANSI
        // code page.
        platform::win::UniqueWindow w(::CreateWindowExW(0, L"STATIC", L"SJphone - Caf\u00e9", WS_OVERLAPPEDWINDOW, 0,
                                                        0, 50, 50, nullptr, nullptr, nullptr, nullptr));
        window = w.get();
        ::SetEvent(ready.get());
        ::WaitForSingleObject(release.get(), 10000);
    });
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(ready.get(), 5000));

    Win32Desktop d;
    // The title read is timed with the high-resolution clock; the 2000 ms limit is well below the
    // worker's 10000 ms wait.
    const double started = platform::win::qpcMs();
    const std::string title = d.title(window);
    const double took = platform::win::qpcMs() - started;
    ::SetEvent(release.get());
    ::WaitForSingleObject(thread.get(), 5000);
    EXPECT_EQ("SJphone - Caf\xE9", title); // in the ANSI code page, 1252 here
    EXPECT_LT(took, 2000.0) << "the text was asked of the window's thread";

    // Another process's window, and one of this thread's, read as GetWindowTextA reads them.
    auto standin = skype_standin::StandinDriver::launch();
    ASSERT_TRUE(standin);
    auto own = topLevel("STATIC", "own window");
    ASSERT_TRUE(own);
    // For a window in another process and one on this thread, the desktop's title must equal
    // exactly what GetWindowTextA returns.
    for (HWND w : {standin->apiWindow(), own.get()}) {
        char expected[1024] = {};
        ::GetWindowTextA(w, expected, sizeof expected);
        EXPECT_EQ(std::string(expected), d.title(w));
    }
    // A handle value with no window behind it gives an empty title.
    EXPECT_EQ("", d.title(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFFFFF0))));
}

// sendBounded must return within kSendTimeoutMs plus 1000 ms of slack, even though the target
// thread never pumps messages.
TEST(SoftphoneDesktop, SendToAHungWindowIsBounded)
{
    // A window whose thread stops pumping messages, as a hung program's does.
    std::atomic<HWND> window{nullptr};
    platform::win::UniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    platform::win::UniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    auto thread = platform::win::startThread([&] {
        platform::win::UniqueWindow w(::CreateWindowExA(0, "BUTTON", "hung", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50,
                                                        nullptr, nullptr, nullptr, nullptr));
        window = w.get();
        ::SetEvent(ready.get());
        ::WaitForSingleObject(release.get(), 10000);
    });
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(ready.get(), 5000));

    const double started = platform::win::qpcMs();
    softphones::win::sendBounded(window, WM_LBUTTONDOWN, 0, 0);
    const double took = platform::win::qpcMs() - started;
    // Prints the measured time so the log shows how long the bounded send actually waited.
    std::printf("a send to a window that does not answer returned after %.0f ms\n", took);
    EXPECT_LT(took, softphones::win::kSendTimeoutMs + 1000.0);
    ::SetEvent(release.get());
    ::WaitForSingleObject(thread.get(), 5000);
}

namespace {

// Stub host for the poller: it always reports softphone 1 as selected, keeps the last status line
// for checking, and ignores the other calls.
class Host final : public softphones::PollerHost {
public:
    std::int32_t selectedSoftphone() override { return 1; }
    void setStatusLine(const std::string& text) override { status = text; }
    void searchSkypeNumberField(Window) override {}
    void turnOnBuzzer(int) override {}
    void flashLedPattern(int) override {}
    std::string status;
};

// Always acquires, so the discovery cycle never waits on the scan-window lock.
class Mutex final : public softphones::ScanWindowMutex {
public:
    bool acquire(std::uint32_t) override { return true; }
    void release() override {}
};

// The clock stays at 0 and sleeps return at once, so one poller cycle runs without real delays.
class NoWait final : public platform::Clock {
public:
    double nowMs() override { return 0; }
    void sleepMs(std::uint32_t) override {}
};

} // namespace

// One poller cycle over real windows must find the main window by its title, then the dial button
// by id 1337 and the keypad 5 button by id 1011.
TEST(SoftphoneDesktop, DiscoveryFindsAWindowAndItsButtons)
{
    auto main = topLevel("STATIC", "Net2Phone CommCenter");
    ASSERT_TRUE(main);
    HWND dial = child(main.get(), "Dial", 1337);
    HWND five = child(main.get(), "5", 1011);

    Win32Desktop desktop;
    Host host;
    // SoftphoneWindows takes ownership of the stub mutex.
    softphones::SoftphoneWindows windows(std::make_unique<Mutex>());
    softphones::Discovery discovery{desktop, windows, host};
    NoWait clock;
    bool ringing = false;
    softphones::pollerCycle(discovery, clock, ringing);

    EXPECT_EQ("Net2Phone is running", host.status);
    auto s = windows.lock(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(main.get(), s->targetWindow.load());
    EXPECT_EQ(dial, s->dialButton);
    // Keypad buttons are stored by digit, so the button with id 1011 lands at index 5.
    EXPECT_EQ(five, s->keypadButtons[5]);
}
