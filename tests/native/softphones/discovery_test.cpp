/*
 * Tests for window discovery and the poller cycle, run against a fake desktop and a fake
 * scan-window mutex. Each case builds a fresh Rig, adds top-level and child windows in enumeration
 * order, then runs discoverWindow on one window or a whole pollerCycle. Afterwards it inspects the
 * shared SoftphoneWindowState through a zero-timeout lock. The fake's log records status lines,
 * LED patterns, buzzer calls and pauses in order, so expectations compare whole logs. The mutex
 * counters check that every acquisition is released and that a wait which runs out leaves the
 * state unchanged.
 */
#include "fake_desktop.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace softphones;
using testing_support::FakeDesktop;
using testing_support::FakeScanWindowMutex;
using testing_support::FakeWindow;
using testing_support::Log;

namespace {

// Selection values as the host reports them. The tests treat 6 and negative values as no
// softphone; Skype, at 0, has no running flag.
constexpr std::int32_t kSkype = 0, kNet2Phone = 1, kMsn = 2, kSjPhone = 3, kXLite = 4, kEyeBeam = 5;

// One desktop, one mutex and one shared window state per case, so no case sees another's windows,
// log or flags.
class Rig {
public:
    // Fields initialise in declaration order: fake, then mutex_, then windows. So mutex_ is set
    // before windows takes ownership of it, and the raw pointer stays valid for as long as windows
    // lives.
    Rig() : mutex_(new FakeScanWindowMutex), windows(std::unique_ptr<ScanWindowMutex>(mutex_)) {}

    // Adds the window and appends it to the enumeration list, so later calls to top() come later
    // in every walk.
    Window top(FakeWindow w)
    {
        const Window h = fake.add(std::move(w));
        fake.topLevel.push_back(h);
        return h;
    }
    // The caption doubles as the log name. The id is what identifier-based lookups, such as
    // Net2Phone's, match against; the window is not top-level.
    Window child(Window parent, const std::string& text, int id = 0)
    {
        FakeWindow w{text, text};
        w.id = id;
        return fake.add(w, parent);
    }
    // A fresh Discovery per call, so nothing carries over between calls except what
    // SoftphoneWindows holds.
    void discover(Window w)
    {
        Discovery d{fake, windows, fake};
        discoverWindow(d, w);
    }
    void cycle()
    {
        Discovery d{fake, windows, fake};
        // pollerRinging is passed in so the cycle can keep ringer state from one cycle to the
        // next; RingsOncePerIncomingCallWindow checks it after the call ends.
        pollerCycle(d, fake, pollerRinging);
    }
    SoftphoneWindowState& state()
    {
        // For inspection after the fact; nothing else runs in these tests.
        auto access = windows.lock(0);
        EXPECT_TRUE(access);
        return *access;
    }
    // Slot order follows the selection constants, so index 0 (Skype) reads false; callers pass
    // only 0 to 5.
    bool running(std::int32_t index)
    {
        const SoftphoneWindowState& s = state();
        const bool flags[] = {false, s.net2PhoneRunning, s.msnMessengerRunning, s.sjPhoneRunning, s.xLiteRunning,
                              s.eyeBeamRunning};
        return flags[index];
    }
    // Exposes the counters and failure switches that Rig's own constructor handed to windows.
    FakeScanWindowMutex& mutex() { return *mutex_; }

    FakeDesktop fake;

private:
    FakeScanWindowMutex* mutex_; // owned by windows

public:
    SoftphoneWindows windows;
    bool pollerRinging = false;
};

// Every window made here logs as "w". Without an image the process counts as unreadable, and
// "Frame" is not the dialog class the SJ Phone Talk rule asks for.
FakeWindow titled(const std::string& title, std::optional<std::string> image = std::nullopt,
                  const std::string& className = "Frame")
{
    FakeWindow w{"w", title, className};
    w.image = std::move(image);
    return w;
}

} // namespace

TEST(DiscoverWindow, MainWindowRules)
{
    struct Row {
        const char* name;
        std::int32_t selected;
        FakeWindow window;
        bool matches;
    };
    // The rows pin the rules. Net2Phone and MSN titles are case-sensitive. SJ Phone's title is
    // not, but it needs the image SJphone.exe, and a title with "Talk" also needs the #32770
    // class. X-Lite needs the title and the image X-Lite.exe. eyeBeam needs a title starting
    // "eyeBeam" or "629 PC Phone" and an image containing 629.
    const Row rows[] = {
        {"Net2Phone", kNet2Phone, titled("Net2Phone CommCenter - Call"), true},
        {"Net2Phone: case counts", kNet2Phone, titled("net2phone commcenter"), false},
        {"MSN Messenger", kMsn, titled("Contacts - MSN Messenger"), true},
        {"MSN Messenger: case counts", kMsn, titled("msn messenger"), false},
        {"SJ Phone: title in any case", kSjPhone, titled("sjphone", "SJphone.exe"), true},
        {"SJ Phone: another program's window", kSjPhone, titled("sjphone", "notsj.exe"), false},
        {"SJ Phone: process unreadable", kSjPhone, titled("SJphone"), false},
        {"SJ Phone: BlueTalk dialog", kSjPhone, titled("bluetalk", "SJphone.exe", "#32770"), true},
        {"SJ Phone: BlueTalk not a dialog", kSjPhone, titled("BlueTalk", "SJphone.exe"), false},
        {"SJ Phone: StudentTalk dialog", kSjPhone, titled("StudentTalk", "SJphone.exe", "#32770"), true},
        {"SJ Phone: talk in lower case", kSjPhone, titled("Studenttalk", "SJphone.exe", "#32770"), false},
        {"SJ Phone: dialog without Talk", kSjPhone, titled("Settings", "SJphone.exe", "#32770"), false},
        {"X-Lite", kXLite, titled("X-Lite 3.0", "X-Lite.exe"), true},
        {"X-Lite: title without the name", kXLite, titled("Preferences", "X-Lite.exe"), false},
        {"X-Lite: another program", kXLite, titled("X-Lite", "xlite.exe"), false},
        {"X-Lite: process unreadable", kXLite, titled("X-Lite"), false},
        {"X-Lite: eyeBeam's window", kXLite, titled("eyeBeam", "629.exe"), false},
        {"eyeBeam", kEyeBeam, titled("eyeBeam 1.5", "eyeBeam629.exe"), true},
        {"eyeBeam: 629 PC Phone", kEyeBeam, titled("629 PC Phone", "pc629.exe"), true},
        {"eyeBeam: image without 629", kEyeBeam, titled("eyeBeam", "eyeBeam.exe"), false},
        {"eyeBeam: title not at the start", kEyeBeam, titled("My eyeBeam", "629.exe"), false},
        {"eyeBeam: process unreadable", kEyeBeam, titled("eyeBeam"), false},
        {"other softphone's rules not applied", kMsn, titled("Net2Phone CommCenter"), false},
        {"no softphone", 6, titled("MSN Messenger"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh rig per row, so one row's target or flags cannot leak into the next.
        Rig rig;
        rig.fake.selected = row.selected;
        const Window w = rig.top(row.window);
        rig.discover(w);
        // A match makes this window the target; no match leaves the target null.
        EXPECT_EQ(row.matches ? w : nullptr, rig.state().targetWindow.load());
        // Selection 6 has no slot in Rig::running, so only the target is checked for it.
        if (row.selected <= kEyeBeam) {
            EXPECT_EQ(row.matches, rig.running(row.selected));
        }
        // Held back at zero shows that each acquisition during discovery was paired with a
        // release.
        EXPECT_EQ(0, rig.mutex().held);
    }
}

TEST(DiscoverWindow, SkypeMainWindowIsTakenWithoutTheMutex)
{
    Rig rig;
    rig.fake.selected = kSkype;
    const Window skype = rig.top(titled("Skype - someone", std::nullopt, "tSkMainForm.UnicodeClass"));
    // Same title but the wrong class: this window is discovered first and ignored, so the log
    // holds only the search on the Skype window.
    rig.discover(rig.top(titled("Skype - someone", std::nullopt, "TForm")));
    rig.discover(skype);
    EXPECT_EQ(0, rig.mutex().acquisitions);
    EXPECT_EQ(skype, rig.windows.targetWindow());
    EXPECT_EQ((Log{"skype field search w"}), rig.fake.log);
    EXPECT_EQ(0, rig.fake.imageReads);
}

TEST(DiscoverWindow, Net2PhoneControlsByIdentifier)
{
    Rig rig;
    rig.fake.selected = kNet2Phone;
    const Window main = rig.top(titled("Net2Phone CommCenter"));
    // Slot i of the state's keypad array must end up holding the child whose identifier is
    // keypadIds[i].
    const int keypadIds[12] = {1007, 1010, 1013, 1017, 1008, 1011, 1014, 1018, 1009, 1012, 1015, 1021};
    std::array<Window, 12> keypad{};
    const Window panel = rig.child(main, "panel");
    for (std::size_t i = 0; i < 12; ++i)
        keypad[i] = rig.child(panel, "key", keypadIds[i]); // grandchildren count too
    const Window field = rig.child(main, "field", 1336);
    const Window dial = rig.child(main, "dial", 1337);
    const Window hangUp = rig.child(main, "hang up", 1355);
    // Its identifier is in none of the lists, so it must not displace any of the controls checked
    // below.
    rig.child(main, "other", 1016);
    rig.discover(main);
    const SoftphoneWindowState& s = rig.state();
    EXPECT_EQ(keypad, s.keypadButtons);
    EXPECT_EQ(field, s.numberField);
    EXPECT_EQ(dial, s.dialButton);
    EXPECT_EQ(hangUp, s.hangUpButton);
}

TEST(DiscoverWindow, Net2PhoneIncomingCallNeedsAcceptAndBrandLabel)
{
    struct Row {
        const char* name;
        bool accept;
        bool label;
        bool rings;
    };
    // A ring needs both the caption "&Accept" and a "Net2Phone" label with identifier 1420. The
    // Accept button is recorded even when the label is missing, but "&Reject" is never taken for
    // it.
    const Row rows[] = {
        {"both", true, true, true},
        {"no label", true, false, false},
        {"no Accept button", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.fake.selected = kNet2Phone;
        const Window call = rig.top(titled("Incoming Call"));
        const Window accept = rig.child(call, row.accept ? "&Accept" : "&Reject", 1);
        rig.child(call, "Net2Phone", row.label ? 1420 : 1421);
        rig.discover(call);
        const SoftphoneWindowState& s = rig.state();
        EXPECT_EQ(row.rings, s.ringRequested.load());
        EXPECT_EQ(row.rings ? call : nullptr, s.net2PhoneCallWindow);
        EXPECT_EQ(row.accept ? accept : nullptr, s.acceptButton);
        // An incoming-call window that does not match a main-window title never becomes the
        // target.
        EXPECT_EQ(nullptr, s.targetWindow.load());
    }
}

TEST(DiscoverWindow, SjPhoneButtonsByCaptionAndIncomingCall)
{
    Rig rig;
    rig.fake.selected = kSjPhone;
    const Window main = rig.top(titled("SJphone", "SJphone.exe"));
    // Captions are stored by slot in this order: 1 4 7 *, then 2 5 8 0, then 3 6 9 #.
    const char* const captions[12] = {"&1", "&4", "&7", "&*", "&2", "&5", "&8", "&0", "&3", "&6", "&9", "&#"};
    std::array<Window, 12> keypad{};
    for (std::size_t i = 0; i < 12; ++i)
        keypad[i] = rig.child(main, captions[i]);
    const Window dial = rig.child(main, "&dial");
    const Window hangUp = rig.child(main, "&HANGUP");
    rig.child(main, "1");
    // A dialog-class call window with "Talk" in its title is both.
    const Window call = rig.top(titled("BlueTalk - Incoming Call", "SJphone.exe", "#32770"));
    const Window accept = rig.child(call, "Accept call");
    rig.discover(main);
    rig.discover(call);
    const SoftphoneWindowState& s = rig.state();
    EXPECT_EQ(keypad, s.keypadButtons);
    EXPECT_EQ(dial, s.dialButton);
    EXPECT_EQ(hangUp, s.hangUpButton);
    EXPECT_TRUE(s.ringRequested);
    EXPECT_EQ(call, s.sjPhoneCallWindow);
    EXPECT_EQ(accept, s.acceptButton);
    EXPECT_EQ(call, s.targetWindow.load());
    EXPECT_TRUE(s.sjPhoneRunning);
}

TEST(DiscoverWindow, MutexTimeoutLeavesTheStateAlone)
{
    Rig rig;
    rig.fake.selected = kNet2Phone;
    const Window main = rig.top(titled("Net2Phone CommCenter"));
    rig.child(main, "dial", 1337);
    // Every acquire now fails, so discovery gives up after one wait, whose timeout is recorded.
    rig.mutex().busy = true;
    rig.discover(main);
    EXPECT_EQ(kScanWindowWaitMs, rig.mutex().lastTimeoutMs);
    // Cleared before inspecting, because state() itself locks and would otherwise fail.
    rig.mutex().busy = false;
    EXPECT_EQ(nullptr, rig.state().targetWindow.load());
    EXPECT_EQ(nullptr, rig.state().dialButton);
    EXPECT_FALSE(rig.state().net2PhoneRunning);
}

TEST(DiscoverWindow, Net2PhoneWindowTitledBothAsMainAndIncomingCallWindow)
{
    Rig rig;
    rig.fake.selected = kNet2Phone;
    const Window w = rig.top(titled("Net2Phone CommCenter - Incoming Call"));
    const Window accept = rig.child(w, "&Accept", 1);
    rig.child(w, "Net2Phone", 1420);
    const Window dial = rig.child(w, "dial", 1337);
    // One cycle is enough: the window is taken both as the main window (target, dial button) and
    // as the call window. The ring's start shows in the log as LED 3 and buzzer 1.
    rig.cycle();
    const SoftphoneWindowState& s = rig.state();
    EXPECT_EQ(w, s.targetWindow.load());
    EXPECT_TRUE(s.net2PhoneRunning);
    EXPECT_EQ(dial, s.dialButton);
    EXPECT_EQ(w, s.net2PhoneCallWindow);
    EXPECT_EQ(accept, s.acceptButton);
    EXPECT_TRUE(s.ringRequested);
    EXPECT_EQ((Log{"status Net2Phone is running", "led 3", "buzzer 1", "pause 2000"}), rig.fake.log);
}

// Every main-window rule: the last window in enumeration order that matches is
// the target, with its controls.
TEST(PollerCycle, LaterOfTwoMatchingWindowsWins)
{
    struct Row {
        const char* name;
        std::int32_t selected;
        FakeWindow window;
    };
    const Row rows[] = {
        {"Skype", kSkype, titled("Skype - someone", std::nullopt, "tSkMainForm")},
        {"Net2Phone", kNet2Phone, titled("Net2Phone CommCenter")},
        {"MSN Messenger", kMsn, titled("MSN Messenger")},
        {"SJ Phone", kSjPhone, titled("SJphone", "SJphone.exe")},
        {"X-Lite", kXLite, titled("X-Lite", "X-Lite.exe")},
        {"eyeBeam", kEyeBeam, titled("eyeBeam", "629.exe")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.fake.selected = row.selected;
        // Net2Phone's dial button by identifier, SJ Phone's by caption.
        const auto withDial = [&] {
            const Window w = rig.top(row.window);
            return std::make_pair(w, rig.child(w, "&Dial", 1337));
        };
        withDial();
        // The second pair comes later in the walk, so its window and dial button must win.
        const auto [second, secondDial] = withDial();
        rig.cycle();
        const SoftphoneWindowState& s = rig.state();
        EXPECT_EQ(second, s.targetWindow.load());
        if (row.selected == kNet2Phone || row.selected == kSjPhone) {
            EXPECT_EQ(secondDial, s.dialButton);
        }
        if (row.selected != kSkype) {
            EXPECT_TRUE(rig.running(row.selected));
        }
    }
}

// A scan-window mutex wait that runs out skips the change it guards for this
// cycle: the state keeps what the last cycle left, and the next cycle looks again.
TEST(PollerCycle, AMutexWaitThatRunsOutSkipsItsChangeForTheCycle)
{
    Rig rig;
    rig.fake.selected = kNet2Phone;
    const Window first = rig.top(titled("Net2Phone CommCenter"));
    const Window firstDial = rig.child(first, "dial", 1337);
    const Window call = rig.top(titled("Incoming Call"));
    rig.child(call, "&Accept", 1);
    rig.child(call, "Net2Phone", 1420);
    // First cycle: the first window is the target, Net2Phone is running, and the call window
    // starts the ring.
    rig.cycle();

    // The call window closes and the softphone's main window is replaced.
    rig.fake.topLevel.clear();
    const Window second = rig.top(titled("Net2Phone CommCenter"));
    const Window secondDial = rig.child(second, "dial", 1337);

    // Every wait runs out: the flags keep their values, the status line and
    // the ringer are left as they are.
    rig.mutex().busy = true;
    // With every wait failing, the cycle only pauses: the log gains a lone "pause 2000".
    rig.cycle();
    rig.mutex().busy = false;
    {
        const SoftphoneWindowState& s = rig.state();
        EXPECT_TRUE(s.net2PhoneRunning);
        EXPECT_TRUE(s.ringRequested);
        EXPECT_EQ(first, s.targetWindow.load());
        EXPECT_EQ(firstDial, s.dialButton);
        EXPECT_EQ(call, s.net2PhoneCallWindow);
    }

    // Only the wait for the new window runs out (the clearing is the cycle's
    // first wait): the flags are cleared and the window waits for the next cycle.
    rig.mutex().refused = {rig.mutex().attempts + 2};
    rig.cycle();
    EXPECT_FALSE(rig.running(kNet2Phone));
    // The refused wait keeps the old target and dial button, even though the running flag was
    // cleared.
    EXPECT_EQ(first, rig.state().targetWindow.load());
    EXPECT_EQ(firstDial, rig.state().dialButton);

    rig.cycle();
    EXPECT_TRUE(rig.running(kNet2Phone));
    EXPECT_EQ(second, rig.state().targetWindow.load());
    EXPECT_EQ(secondDial, rig.state().dialButton);

    // In order: the ring starting, the fully refused cycle, the cycle that clears the flags and
    // stops the ring (LED 1, buzzer 0), and the cycle that finds the new window.
    EXPECT_EQ((Log{"status Net2Phone is running", "led 3", "buzzer 1", "pause 2000", //
                   "pause 2000",                                                     //
                   "status Searching For Net2Phone", "led 1", "buzzer 0", "pause 2000", //
                   "status Net2Phone is running", "pause 2000"}),
              rig.fake.log);
    EXPECT_EQ(0, rig.mutex().held);
}

TEST(PollerCycle, SelectionIsReadForEveryWindow)
{
    Rig rig;
    const Window net2Phone = rig.top(titled("Net2Phone CommCenter"));
    const Window msn = rig.top(titled("MSN Messenger"));
    // The cycle's own read, the first window's, then the change.
    rig.fake.selections = {kNet2Phone, kNet2Phone};
    rig.fake.selected = kMsn;
    rig.cycle();
    EXPECT_TRUE(rig.running(kNet2Phone));
    EXPECT_TRUE(rig.running(kMsn));
    EXPECT_EQ(msn, rig.state().targetWindow.load());
    EXPECT_NE(net2Phone, msn);
    // The status names MSN Messenger even though the cycle's own read was Net2Phone. Neither
    // window rings, so no LED or buzzer entries appear.
    EXPECT_EQ((Log{"status MSN Messenger is running", "pause 2000"}), rig.fake.log);
}

TEST(PollerCycle, StatusTexts)
{
    struct Row {
        std::int32_t selected;
        FakeWindow window;
        const char* running;
        const char* searching;
    };
    const Row rows[] = {
        {kNet2Phone, titled("Net2Phone CommCenter"), "Net2Phone is running", "Searching For Net2Phone"},
        {kMsn, titled("MSN Messenger"), "MSN Messenger is running", "Searching For MSN Messenger"},
        {kSjPhone, titled("SJphone", "SJphone.exe"), "SJ Phone is running", "Searching For SJ Phone"},
        {kXLite, titled("X-Lite", "X-Lite.exe"), "X-Lite is running", "Searching For X-Lite"},
        {kEyeBeam, titled("eyeBeam", "629.exe"), "eyeBeam is running", "Searching For eyeBeam"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.running);
        Rig rig;
        rig.fake.selected = row.selected;
        // Three cycles with no window, the window, then no window again; each pauses 2000 ms,
        // which gives the clock total of 6000 checked below.
        rig.cycle();
        const Window w = rig.top(row.window);
        rig.cycle();
        rig.fake.topLevel.clear(); // the softphone closes: its running flag goes with the next cycle
        rig.cycle();
        EXPECT_EQ((Log{std::string("status ") + row.searching, "pause 2000", std::string("status ") + row.running,
                       "pause 2000", std::string("status ") + row.searching, "pause 2000"}),
                  rig.fake.log);
        // Closing the softphone clears the running flag and the status line, but the target keeps
        // its old value.
        EXPECT_EQ(w, rig.state().targetWindow.load()); // never cleared
        EXPECT_EQ(6000, rig.fake.clock.nowMs());
    }
}

TEST(PollerCycle, NothingButTheWaitForSkypeNoSoftphoneOrANegativeSelection)
{
    struct Row {
        std::int32_t selected;
        Log expected;
    };
    // Skype's cycle pauses 1000 ms, the others 2000 ms. The open call windows cause no ring or
    // status change for any of these selections.
    const Row rows[] = {
        {kSkype, {"pause 1000"}},
        {-1, {"pause 2000"}},
        {6, {"pause 2000"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selected);
        Rig rig;
        rig.fake.selected = row.selected;
        // An incoming-call window of each ringing softphone is open.
        rig.top(titled("Net2Phone - Incoming Call"));
        rig.top(titled("SJphone - Incoming Call", "SJphone.exe"));
        rig.windows.setRingRequested(row.selected < 0); // a negative selection leaves the flag and the ringer
        rig.pollerRinging = row.selected < 0;
        rig.cycle();
        EXPECT_EQ(row.expected, rig.fake.log);
        // Skype and selection 6 take the mutex once, to clear; a negative selection takes it not
        // at all.
        EXPECT_EQ(row.selected < 0 ? 0 : 1, rig.mutex().acquisitions); // the clearing only
    }
}

TEST(PollerCycle, RingsOncePerIncomingCallWindow)
{
    struct Row {
        const char* name;
        std::int32_t selected;
        std::function<void(Rig&, Window)> callWindow; // adds the children that make it ring
        const char* status;
        bool rings;
    };
    // Every call window carries the SJphone.exe image. Its title lacks the main-window names, so
    // the status always reads "Searching For".
    const std::vector<Row> rows = {
        {"Net2Phone", kNet2Phone,
         [](Rig& rig, Window w) {
             rig.child(w, "Accept", 1);
             rig.child(w, "Net2Phone", 1420);
         },
         "status Searching For Net2Phone", true},
        {"SJ Phone", kSjPhone, [](Rig&, Window) {}, "status Searching For SJ Phone", true},
        {"MSN Messenger", kMsn, [](Rig&, Window) {}, "status Searching For MSN Messenger", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.fake.selected = row.selected;
        const Window call = rig.top(titled(row.selected == kMsn ? "MSN - Incoming Call" : "Incoming Call", "SJphone.exe"));
        row.callWindow(rig, call);
        // Ring start on the first cycle only; the second cycle sees the same window and adds
        // nothing.
        rig.cycle();
        rig.cycle();
        rig.fake.topLevel.clear();
        // With the window gone, the third cycle stops the ring (LED 1, buzzer 0) and the fourth
        // adds nothing.
        rig.cycle();
        rig.cycle();
        const std::string status = row.status;
        const Log expected = row.rings
                                 ? Log{status, "led 3", "buzzer 1", "pause 2000", status, "pause 2000",
                                       status, "led 1", "buzzer 0", "pause 2000", status, "pause 2000"}
                                 : Log{status, "pause 2000", status, "pause 2000", status, "pause 2000", status, "pause 2000"};
        EXPECT_EQ(expected, rig.fake.log);
        EXPECT_FALSE(rig.pollerRinging);
    }
}

TEST(PollerCycle, AFailedCycleIsForgottenAndTheNextRuns)
{
    Rig rig;
    rig.fake.selected = kSjPhone;
    rig.top(titled("SJphone", "SJphone.exe"));
    rig.fake.throwOnEnumerate = true;
    // The enumeration throws; the cycle still ends with its pause, and no status is set.
    rig.cycle();
    rig.fake.throwOnEnumerate = false;
    rig.cycle();
    // The next cycle runs normally, and no acquisition is left held after the failure.
    EXPECT_EQ((Log{"pause 2000", "status SJ Phone is running", "pause 2000"}), rig.fake.log);
    EXPECT_EQ(0, rig.mutex().held);
}

TEST(PollerCycle, ImageAndClassNamesAreReadOnlyForCandidateWindows)
{
    Rig rig;
    // Ten windows that match no rule's title, so none of them should cost a class or image read.
    for (int i = 0; i < 10; ++i)
        rig.top(titled("Untitled - Editor", "editor.exe"));
    rig.top(titled("SJphone", "SJphone.exe"));
    rig.top(titled("Small Talk", "chat.exe")); // needs SJ Phone's dialog class, which it lacks
    for (std::int32_t selected : {kSkype, kNet2Phone, kMsn, kSjPhone, kXLite, kEyeBeam}) {
        rig.fake.selected = selected;
        rig.cycle();
    }
    // Over all six selections, only the SJ Phone cycle reads anything. "SJphone" costs one image
    // read. "Small Talk" costs one class read, and lacking the dialog class, its image is never
    // read.
    EXPECT_EQ(1, rig.fake.imageReads);
    EXPECT_EQ(1, rig.fake.classReads);
    EXPECT_EQ(6, rig.fake.walksEnded); // once per cycle, after the walk
}

TEST(SoftphoneWindows, StateIsReachedOnlyWhileTheMutexIsHeldAndReleasedOnce)
{
    auto* mutex = new FakeScanWindowMutex;
    SoftphoneWindows windows{std::unique_ptr<ScanWindowMutex>(mutex)};
    {
        // Two locks taken on one thread both succeed; each Access holds one acquisition.
        std::vector<SoftphoneWindows::Access> held; // as key routing nests them on one thread
        held.push_back(windows.lock(2000));
        held.push_back(windows.lock(2000));
        // Reallocation moves both Access objects; the next line shows that the move released
        // nothing.
        held.reserve(16); // moving them on does not release them
        EXPECT_EQ(2, mutex->held);
        // Both accesses reach the same state, so a write through one is read through the other.
        held.back()->dialButton = reinterpret_cast<Window>(7);
        // Destroying one Access releases exactly one acquisition.
        held.pop_back();
        EXPECT_EQ(1, mutex->held);
        EXPECT_EQ(reinterpret_cast<Window>(7), held.back()->dialButton);
    }
    EXPECT_EQ(0, mutex->held);

    mutex->busy = true;
    // A failed wait yields an empty Access, whose destruction must not call release.
    const SoftphoneWindows::Access none = windows.lock(2000);
    EXPECT_FALSE(none);
    EXPECT_EQ(0, mutex->held); // nothing to release
}
