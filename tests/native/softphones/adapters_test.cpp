/*
 * Drives each softphone adapter's key handler once per row against a FakeDesktop, and compares the
 * desktop's log with the expected sequence. That log records window shows, foreground and
 * activation changes, messages sent to windows, key events and pauses. KeySetup describes the
 * starting desktop and adapter state; Rig turns it into fake windows and a SoftphoneWindowState,
 * then calls the adapter chosen by Phone with a key code and a press or release. After optionally
 * checks the show/hide toggle, whether an accept button is still stored and the ring request once
 * the key is handled. Two tests press keys twice on one Rig to check state carried between
 * presses.
 */
#include "fake_desktop.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace softphones;
using testing_support::FakeDesktop;
using testing_support::FakeWindow;
using testing_support::Log;

namespace {

enum class Phone { Net2Phone, Msn, SjPhone, XLite, EyeBeam };

// The defaults describe a running application with a visible, non-minimised main window, a visible
// hang-up button and the toggle on. There is no accept button, no call window and no ring request.
struct KeySetup {
    bool running = true;
    bool nullTarget = false;
    bool ringing = false;
    bool accept = false;
    bool callWindow = false;
    bool hangUpVisible = true;
    bool mainVisible = true;
    bool mainIconic = false;
    bool toggle = true;
};

// An empty optional is not checked. The argument order (toggle, accept set, ringing) lets rows
// write {{}, false} to skip the toggle check.
struct After {
    After(std::optional<bool> t = {}, std::optional<bool> a = {}, std::optional<bool> r = {})
        : toggle(t), acceptSet(a), ringing(r)
    {
    }
    std::optional<bool> toggle;
    std::optional<bool> acceptSet;
    std::optional<bool> ringing;
};

// The expected log must match the desktop's log entry for entry. The default After checks nothing
// more.
struct Row {
    const char* name;
    Phone phone;
    int code;
    bool released;
    KeySetup setup;
    Log expected;
    After after = {};
};

Log cat(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Log times(int n, const Log& part)
{
    Log all;
    for (int i = 0; i < n; ++i)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// All n messages of the first kind come before any of the second kind. For example, click("b1", 1)
// gives two entries, and click("dial", 2) gives four.
Log click(const std::string& button, int n) { return cat({times(n, {"send " + button + " 0201 0 0"}), times(n, {"send " + button + " 0202 0 0"})}); }

// The main window is shown, brought to the foreground and activated.
const Log kRaise = {"show main show", "foreground main", "active main"};
const Log kEnterPress = {"key 0D 1C down"};
const Log kEnterTap = {"key 0D 1C down", "key 0D 1C up"};
const Log kCtrlH = {"key 11 9D down", "key 48 9E down", "key 48 9E up", "key 11 9D up"};
// One key is held down around three taps of another.
const Log kAltA3 = cat({{"key A5 9D down"}, times(3, {"key 41 9E down", "key 41 9E up"}), {"key A5 9D up"}});
const Log kHide = {"show main hide"};
// Net2Phone's raise before a key-down of a visible, non-minimised window.
const Log kN2pRaise = cat({kRaise, {"pause 50"}});
// The prefix the two typed adapters log before nearly every key.
const Log kBring100 = cat({kRaise, {"pause 100"}});

class Rig {
public:
    explicit Rig(const KeySetup& setup)
    {
        FakeWindow main{"main", "main"};
        main.visible = setup.mainVisible;
        main.iconic = setup.mainIconic;
        mainWindow = fake.add(main);
        // Buttons are stored in this order, so key code c reaches keypadButtons[c - 1]. The rows
        // bear this out: code 1 gives b1, code 4 gives b*, code 6 gives b5 and code 12 gives b#.
        static const char* const kKeypadNames[12] = {"b1", "b4", "b7", "b*", "b2", "b5", "b8", "b0", "b3", "b6", "b9", "b#"};
        for (std::size_t i = 0; i < 12; ++i)
            state.keypadButtons[i] = fake.add({kKeypadNames[i]}, mainWindow);
        state.dialButton = fake.add({"dial"}, mainWindow);
        FakeWindow hangUp{"hangup"};
        hangUp.visible = setup.hangUpVisible;
        state.hangUpButton = fake.add(hangUp, mainWindow);
        state.numberField = fake.add({"field"}, mainWindow);
        // The call window is always created, but it is stored for both adapters only when
        // callWindow is set. Any accept button is its child.
        const Window call = fake.add({"call"});
        if (setup.callWindow)
            state.net2PhoneCallWindow = state.sjPhoneCallWindow = call;
        if (setup.accept)
            state.acceptButton = fake.add({"accept"}, call);
        state.ringRequested = setup.ringing;
        // With no target window, the SjPhone and typed adapters log nothing.
        state.targetWindow = setup.nullTarget ? nullptr : mainWindow;
        // One flag sets the running state of all five applications at once.
        state.net2PhoneRunning = state.msnMessengerRunning = state.sjPhoneRunning = state.xLiteRunning =
            state.eyeBeamRunning = setup.running;
        toggle = setup.toggle;
    }

    void key(Phone phone, int code, bool released)
    {
        AdapterContext c{fake.desktop(), fake, toggle};
        // The target is read before dispatch and passed only to the two typed adapters; the others
        // read the state themselves.
        const Window target = state.targetWindow.load();
        switch (phone) {
        case Phone::Net2Phone: net2PhoneKey(c, state, code, released); break;
        case Phone::Msn: msnMessengerKey(c, state, code, released); break;
        case Phone::SjPhone: sjPhoneKey(c, state, code, released); break;
        case Phone::XLite: xLiteKey(c, state, code, released, target); break;
        case Phone::EyeBeam: eyeBeamKey(c, state, code, released, target); break;
        }
    }

    FakeDesktop fake;
    SoftphoneWindowState state;
    Window mainWindow = nullptr;
    bool toggle = true;
};

void runRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(row.setup);
        rig.key(row.phone, row.code, row.released);
        EXPECT_EQ(row.expected, rig.fake.log);
        if (row.after.toggle) {
            EXPECT_EQ(*row.after.toggle, rig.toggle);
        }
        if (row.after.acceptSet) {
            EXPECT_EQ(*row.after.acceptSet, rig.state.acceptButton != nullptr);
        }
        if (row.after.ringing) {
            EXPECT_EQ(*row.after.ringing, rig.state.ringRequested.load());
        }
    }
}

// Only the running flag differs from the default setup.
KeySetup notRunning()
{
    KeySetup s;
    s.running = false;
    return s;
}

} // namespace

TEST(Net2PhoneAdapter, EveryKey)
{
    KeySetup minimised;
    minimised.mainIconic = true;
    KeySetup incoming;
    incoming.accept = incoming.callWindow = true;
    KeySetup acceptOnly;
    acceptOnly.accept = true;
    KeySetup idle;
    idle.hangUpVisible = false;
    KeySetup shownByToggle;
    shownByToggle.toggle = false;
    KeySetup idleShown = idle;
    idleShown.toggle = false;

    // The Net2Phone answer: buzzer off, then the call window is raised, then 400 ms. Next come
    // three messages of the first kind to accept, 200 ms, and three of the second kind.
    const Log answer = cat({{"buzzer 0", "show call show", "foreground call", "active call", "pause 400"},
                            times(3, {"send accept 0201 0 0"}), {"pause 200"}, times(3, {"send accept 0202 0 0"})});
    // A minimised main window gets an Enter press and a pause instead of kN2pRaise's pause. YES
    // answering clears the stored accept button, and without a call window it skips raising one.
    // With the hang-up button hidden, YES clicks dial; during a call, YES only raises. Hook down
    // clears the field and hides. Releases log nothing except hook up.
    runRows({
        {"not running: digit", Phone::Net2Phone, 1, false, notRunning(), {}},
        {"not running: hook up", Phone::Net2Phone, 17, true, notRunning(), {}},
        {"digit 1", Phone::Net2Phone, 1, false, {}, cat({kN2pRaise, click("b1", 1)})},
        {"digit 5 minimised", Phone::Net2Phone, 6, false, minimised,
         cat({kRaise, kEnterPress, {"pause 50"}, click("b5", 1)})},
        {"star", Phone::Net2Phone, 4, false, {}, cat({kN2pRaise, click("b*", 1)})},
        {"hash", Phone::Net2Phone, 12, false, {}, cat({kN2pRaise, click("b#", 1)})},
        {"NO", Phone::Net2Phone, 13, false, {}, cat({kN2pRaise, {"key 27 1C down", "key 08 1C down"}})},
        {"YES answers", Phone::Net2Phone, 14, false, incoming, cat({kN2pRaise, answer}), {{}, false}},
        {"YES answers without a call window", Phone::Net2Phone, 14, false, acceptOnly,
         cat({kN2pRaise, {"buzzer 0", "pause 400"}, times(3, {"send accept 0201 0 0"}), {"pause 200"},
              times(3, {"send accept 0202 0 0"})}),
         {{}, false}},
        {"YES dials when no call is up", Phone::Net2Phone, 14, false, idle, cat({kN2pRaise, click("dial", 1)})},
        {"YES during a call", Phone::Net2Phone, 14, false, {}, kN2pRaise},
        {"SKYPE", Phone::Net2Phone, 15, false, {},
         cat({kN2pRaise, {"foreground field", "key 27 1C down", "key 08 1C down"}})},
        {"second hang-up during a call", Phone::Net2Phone, 16, false, {}, cat({kN2pRaise, click("hangup", 1)})},
        {"second hang-up without a call", Phone::Net2Phone, 16, false, idleShown, cat({kN2pRaise, kHide}), {true}},
        {"hook down", Phone::Net2Phone, 17, false, incoming, {"settext field ''", "show main hide"}, {{}, true}},
        {"hook up answers", Phone::Net2Phone, 17, true, incoming, cat({kRaise, click("accept", 1)}), {{}, false}},
        {"hook up without a call", Phone::Net2Phone, 17, true, {}, kRaise},
        {"show/hide shows (inverted toggle)", Phone::Net2Phone, 18, false, {}, cat({kN2pRaise, kRaise}), {false}},
        {"show/hide hides", Phone::Net2Phone, 18, false, shownByToggle, cat({kN2pRaise, kHide}), {true}},
        {"UP", Phone::Net2Phone, 19, false, {}, kN2pRaise},
        {"DOWN", Phone::Net2Phone, 20, false, {}, kN2pRaise},
        {"second hook code down", Phone::Net2Phone, 21, false, incoming, kN2pRaise, {{}, true}},
        {"digit up", Phone::Net2Phone, 1, true, {}, {}},
        {"second hook code up", Phone::Net2Phone, 21, true, incoming, {}, {{}, true}},
    });
}

TEST(Net2PhoneAdapter, StaleAcceptIsUsedOnceThenYesDials)
{
    // The first YES answers through the accept button and clears it. With no call up, the second
    // YES must therefore dial.
    KeySetup s;
    s.accept = true;
    s.hangUpVisible = false;
    Rig rig(s);
    rig.key(Phone::Net2Phone, 14, false);
    rig.fake.log.clear();
    rig.key(Phone::Net2Phone, 14, false);
    EXPECT_EQ(cat({kN2pRaise, click("dial", 1)}), rig.fake.log);
}

TEST(MsnMessengerAdapter, EveryKey)
{
    KeySetup hidden;
    hidden.mainVisible = false;
    KeySetup minimised;
    minimised.mainIconic = true;
    // Answering is a raise, pauses of 200 and 300 ms, then kAltA3.
    const Log answerVisible = cat({kRaise, {"pause 200", "pause 300"}, kAltA3});
    // Hook up and SKYPE both answer. A minimised window adds an Enter press between the pauses,
    // and a hidden window is raised twice first. YES is an Enter press alone. Digits, NO, hook
    // down and the remaining codes log nothing.
    runRows({
        {"not running: hook up", Phone::Msn, 17, true, notRunning(), {}},
        {"not running: YES", Phone::Msn, 14, false, notRunning(), {}},
        {"hook up answers", Phone::Msn, 17, true, {}, answerVisible},
        {"hook up, minimised", Phone::Msn, 17, true, minimised,
         cat({kRaise, {"pause 200"}, kEnterPress, {"pause 300"}, kAltA3})},
        {"hook up, hidden", Phone::Msn, 17, true, hidden,
         cat({kRaise, kRaise, {"pause 200"}, kEnterPress, {"pause 300"}, kAltA3})},
        {"YES is Enter alone", Phone::Msn, 14, false, {}, kEnterPress},
        {"SKYPE answers", Phone::Msn, 15, false, {}, answerVisible},
        {"show/hide", Phone::Msn, 18, false, {}, kHide, {false}},
        {"UP", Phone::Msn, 19, false, {}, {"key 26 1C down"}},
        {"DOWN", Phone::Msn, 20, false, {}, {"key 28 1C down"}},
        {"digit", Phone::Msn, 1, false, {}, {}},
        {"NO", Phone::Msn, 13, false, {}, {}},
        {"second hang-up", Phone::Msn, 16, false, {}, {}},
        {"hook down", Phone::Msn, 17, false, {}, {}},
        {"second hook code down", Phone::Msn, 21, false, {}, {}},
        {"second hook code up", Phone::Msn, 21, true, {}, {}},
        {"YES up", Phone::Msn, 14, true, {}, {}},
    });
}

TEST(SjPhoneAdapter, EveryKey)
{
    KeySetup nullTarget;
    nullTarget.nullTarget = true;
    KeySetup hiddenMinimised;
    hiddenMinimised.mainVisible = false;
    hiddenMinimised.mainIconic = true;
    KeySetup hidden;
    hidden.mainVisible = false;
    KeySetup ringing;
    ringing.ringing = ringing.accept = ringing.callWindow = true;
    KeySetup ringingNoAccept = ringing;
    ringingNoAccept.accept = false;
    KeySetup ringingNoCallWindow = ringing;
    ringingNoCallWindow.callWindow = false;
    KeySetup hiddenByToggle;
    hiddenByToggle.toggle = false;

    // The SjPhone answer: call window to the foreground and activated, 500 ms, an Enter press,
    // then three clicks on accept.
    const Log answer = cat({{"foreground call", "active call", "pause 500"}, kEnterPress, click("accept", 3)});
    // A message to the main window comes before one to the button.
    const Log digit1 = {"send main 036E 1 1", "send b1 0203 0 0"};
    // No target or no application logs nothing. YES while ringing answers and clears both accept
    // and the ring request; a missing accept button or call window leaves only the raise. Without
    // ringing, YES clicks dial twice. Hook down hides first only when the toggle was on. Hook up
    // answers but keeps accept. Releases raise, except the second hang-up.
    runRows({
        {"not running", Phone::SjPhone, 1, false, notRunning(), {}},
        {"no main window", Phone::SjPhone, 1, false, nullTarget, {}},
        {"digit 1", Phone::SjPhone, 1, false, {}, cat({kRaise, digit1})},
        {"digit 1, hidden and minimised", Phone::SjPhone, 1, false, hiddenMinimised, cat({kRaise, kEnterPress, digit1})},
        {"digit 1, hidden", Phone::SjPhone, 1, false, hidden, cat({kRaise, digit1})},
        {"hash", Phone::SjPhone, 12, false, {}, cat({kRaise, {"send main 036E 1 1", "send b# 0203 0 0"}})},
        {"NO", Phone::SjPhone, 13, false, {}, cat({kRaise, {"key 23 1C down", "key 08 1C down"}})},
        {"SKYPE", Phone::SjPhone, 15, false, {}, cat({kRaise, {"key 23 1C down", "key 08 1C down"}})},
        {"YES answers", Phone::SjPhone, 14, false, ringing, cat({kRaise, answer}), {{}, false, false}},
        {"YES ringing without Accept", Phone::SjPhone, 14, false, ringingNoAccept, kRaise, {{}, false, true}},
        {"YES ringing without call window", Phone::SjPhone, 14, false, ringingNoCallWindow, kRaise, {{}, true, true}},
        {"YES dials", Phone::SjPhone, 14, false, {}, cat({kRaise, click("dial", 2)})},
        {"second hang-up", Phone::SjPhone, 16, false, {}, cat({kRaise, times(3, {"send hangup 0201 0 0"}),
                                                               times(3, {"send hangup 0202 0 0"}), {"pause 100"}, kHide})},
        {"hook down", Phone::SjPhone, 17, false, {}, cat({kHide, kRaise, click("hangup", 3), kHide}), {false}},
        {"hook down, toggle already off", Phone::SjPhone, 17, false, hiddenByToggle,
         cat({kRaise, click("hangup", 3), kHide}), {false}},
        {"hook up answers and keeps Accept", Phone::SjPhone, 17, true, ringing, cat({answer, kRaise}), {{}, true, false}},
        {"hook up ringing without call window", Phone::SjPhone, 17, true, ringingNoCallWindow, kRaise, {{}, true, true}},
        {"show/hide", Phone::SjPhone, 18, false, {}, cat({kRaise, kHide}), {false}},
        {"UP", Phone::SjPhone, 19, false, {}, kRaise},
        {"second hook code", Phone::SjPhone, 21, false, ringing, kRaise, {{}, true, true}},
        {"second hang-up up", Phone::SjPhone, 16, true, {}, {}},
        {"digit up", Phone::SjPhone, 1, true, {}, kRaise},
        {"second hook code up", Phone::SjPhone, 21, true, ringing, kRaise, {{}, true, true}},
    });
}

TEST(SjPhoneAdapter, AnswerOnHookKeepsAcceptSoANonRingingYesStillDials)
{
    // The answer on hook up clears the ring request but keeps accept. So the following YES is not
    // treated as answering and dials instead.
    KeySetup s;
    s.ringing = s.accept = s.callWindow = true;
    Rig rig(s);
    rig.key(Phone::SjPhone, 17, true);
    rig.fake.log.clear();
    rig.key(Phone::SjPhone, 14, false);
    EXPECT_EQ(cat({kRaise, click("dial", 2)}), rig.fake.log);
}

TEST(TypedAdapters, EveryKey)
{
    KeySetup nullTarget;
    nullTarget.nullTarget = true;
    KeySetup hidden;
    hidden.mainVisible = false;
    // A hidden window is raised twice, then 100 ms, then an Enter press, before the digit is
    // typed.
    const Log hiddenBring = cat({kRaise, kRaise, {"pause 100"}, kEnterPress});
    std::vector<Row> rows;
    // One table serves both adapters. After a hang-up, XLite alone adds a 200 ms pause and hides.
    // On digit and second-hook-code releases, XLite logs nothing while EyeBeam still raises.
    for (Phone phone : {Phone::XLite, Phone::EyeBeam}) {
        const bool xLite = phone == Phone::XLite;
        const std::vector<Row> common = {
            {"not running", phone, 1, false, notRunning(), {}},
            {"null window", phone, 17, true, nullTarget, {}},
            {"star", phone, 4, false, {}, cat({kBring100, {"key 6A 9E down", "key 6A 9E up"}})},
            {"hash", phone, 12, false, {}, cat({kBring100, {"key 10 01 down", "key 33 4F down", "key 33 4F up", "key 10 01 up"}})},
            {"NO", phone, 13, false, {}, cat({kBring100, {"key 23 1C down", "key 08 1C down"}})},
            {"YES", phone, 14, false, {}, cat({kBring100, kEnterTap})},
            {"SKYPE", phone, 15, false, {}, cat({kBring100, {"key 08 00 down", "key 08 00 up"}})},
            {"second hang-up", phone, 16, false, {}, cat({kBring100, kCtrlH, xLite ? Log{"pause 200", "show main hide"} : Log{}})},
            {"hook down", phone, 17, false, {}, cat({kBring100, kCtrlH, xLite ? Log{"pause 200", "show main hide"} : Log{}})},
            {"show/hide", phone, 18, false, {}, cat({kBring100, kHide}), {false}},
            {"UP", phone, 19, false, {}, kBring100},
            {"DOWN", phone, 20, false, {}, kBring100},
            {"second hook code", phone, 21, false, {}, kBring100},
            {"hook up", phone, 17, true, {}, cat({kBring100, kEnterTap})},
            {"digit up", phone, 1, true, {}, xLite ? Log{} : kBring100},
            {"second hook code up", phone, 21, true, {}, xLite ? Log{} : kBring100},
            {"digit 1 in a hidden window", phone, 1, false, hidden, cat({hiddenBring, {"key 31 9E down", "key 31 9E up"}})},
        };
        rows.insert(rows.end(), common.begin(), common.end());
    }
    runRows(rows);
}

TEST(TypedAdapters, DigitKeysTypeTheirDigits)
{
    // Keypad codes 1..11 without star (4): digits 1 4 7 . 2 5 8 0 3 6 9.
    const int codes[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
    for (Phone phone : {Phone::XLite, Phone::EyeBeam}) {
        Rig rig({});
        Log typed;
        for (int code : codes) {
            rig.key(phone, code, false);
            // Only key-down entries are kept, so raises, pauses and key-ups do not affect the
            // comparison.
            for (const std::string& entry : rig.fake.log)
                if (entry.rfind("key", 0) == 0 && entry.find("down") != std::string::npos)
                    typed.push_back(entry);
            rig.fake.log.clear();
        }
        EXPECT_EQ((Log{"key 31 9E down", "key 34 9E down", "key 37 9E down", "key 32 9E down", "key 35 9E down",
                       "key 38 9E down", "key 30 9E down", "key 33 9E down", "key 36 9E down", "key 39 9E down"}),
                  typed);
    }
}
