/*
 * Tests skype::onKey, the handler for the handset's key codes, through a Rig that holds the key
 * state, the show/hide toggle, the call ids and a RecordingEffects that logs what the handler
 * does. Entries that start with "> " are commands sent to Skype. Other entries, such as kill 5,
 * timer 5 1000, volume N, focus field and clear field, are other effects. Timers are advanced by
 * runUntil in simulated milliseconds, and each firing is routed to onHashTimer or onDownHoldTimer.
 * The last test feeds replies back through onNotification while commands are still being sent.
 */
#include "recording_effects.h"

#include <skype/core/skype_keys.h>
#include <skype/core/skype_notifications.h>

#include <gtest/gtest.h>

using testing_support::RecordingEffects;
using Log = std::vector<std::string>;

namespace {

struct Call {
    bool ringing = false;
    bool inCall = false;
    bool outgoing = false;
};

struct Rig {
    skype::KeyState keys;
    // Starts true, so the first show/hide press shows.
    bool windowToggle = true;
    std::vector<std::string> calls;
    RecordingEffects fx;

    // Passes the call's three flags and the shared state; the default Call is idle.
    void key(int code, bool pressed, Call call = {})
    {
        skype::onKey(code, pressed, call.ringing, call.inCall, call.outgoing, keys, windowToggle, calls, fx);
    }
    void press(int code, Call call = {}) { key(code, true, call); }
    void release(int code, Call call = {}) { key(code, false, call); }

    void runUntil(double ms)
    {
        // A firing with any other timer id is ignored.
        fx.runUntil(ms, [this](int id) {
            if (id == skype::kHashTimer)
                skype::onHashTimer(keys, calls, fx);
            else if (id == skype::kDownHoldTimer)
                skype::onDownHoldTimer(keys, fx);
        });
    }
};

Log operator+(Log a, const Log& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A button is logged as a press command followed by a release command.
Log button(const std::string& name) { return {"> BTN_PRESSED " + name, "> BTN_RELEASED " + name}; }

// As RecordingEffects::commands() gives them.
Log plain(Log entries)
{
    // Drops the two-character "> " prefix. Only lists of sent commands are passed in, because
    // commands() leaves out the other effects.
    for (auto& entry : entries)
        entry = entry.substr(2);
    return entries;
}

// Logged after most key events; the rows show the NO key and a DOWN press outside a call without
// it.
const Log kKill5 = {"kill 5"};

} // namespace

TEST(SkypeKeys, DialKeysSendTonesToEveryCallThenTheButton)
{
    // Code n sends symbols[n - 1], so code 4 sends *.
    const char* const symbols[] = {"1", "4", "7", "*", "2", "5", "8", "0", "3", "6", "9"};
    for (int code = 1; code <= 11; ++code) {
        const std::string symbol = symbols[code - 1];
        SCOPED_TRACE(code);
        Rig rig;
        rig.calls = {"3", "8"};
        // In a call with calls 3 and 8, the tone goes to each call in list order, then the key's
        // button is pressed. Only code 5 logs focus field first.
        rig.press(code, {false, true, false});
        const Log focus = code == 5 ? Log{"focus field"} : Log{};
        const Log tones = {"> SET CALL 3 DTMF " + symbol, "> SET CALL 8 DTMF " + symbol};
        EXPECT_EQ(rig.fx.take(), focus + tones + button(symbol) + kKill5);

        // A release logs only kill 5.
        rig.release(code);
        EXPECT_EQ(rig.fx.take(), kKill5);

        // Hidden, and now idle, a press also logs only kill 5.
        rig.fx.visible = false;
        rig.press(code);
        EXPECT_EQ(rig.fx.take(), kKill5);
    }
}

TEST(SkypeKeys, OtherKeysBothSenses)
{
    // The flags are ringing, inCall and outgoing; ringing sets inCall too.
    const Call idle{}, ringing{true, true, false}, talking{false, true, false}, dialling{false, true, true};
    struct Row {
        const char* name;
        int code;
        bool pressed;
        Call call;
        bool visible;
        Log log;
    };
    // Putting the hook down finishes each call in list order, clears the field and minimises.
    const Log hookDown = Log{"> HOOK ON", "> SET CALL 3 STATUS FINISHED", "> SET CALL 8 STATUS FINISHED",
                             "clear field", "> MINIMIZE"} +
                         kKill5;
    // Lifting the hook sets each call in progress and takes the line. It then brings the window
    // forward, presses UP then DOWN and opens the contacts.
    const Log hookUp = Log{"> SET CALL 3 STATUS INPROGRESS", "> SET CALL 8 STATUS INPROGRESS", "> HOOK OFF",
                           "> FOCUS"} +
                       button("UP") + button("DOWN") + Log{"> OPEN CONTACTS"} + kKill5;
    // With calls 3 and 8 listed: YES while ringing answers every call, presses YES when visible,
    // and only focuses when hidden. The hang-up key always hangs up and presses NO, and when idle
    // it also hides. Codes 17 and 21 act alike. DOWN starts timer 5 for 1000 ms, and in a call it
    // also lowers the volume by 8000.
    const Row rows[] = {
        {"# in a call", 12, true, talking, true,
         Log{"> SET CALL 3 DTMF #", "> SET CALL 8 DTMF #"} + button("#") + kKill5},
        {"# hidden", 12, true, talking, false, kKill5},
        {"NO", 13, true, idle, false, Log{"> HOOK ON"} + button("NO") + Log{"clear field"}},
        {"YES ringing", 14, true, ringing, false,
         Log{"> SET CALL 3 STATUS INPROGRESS", "> SET CALL 8 STATUS INPROGRESS", "> HOOK OFF"} + kKill5},
        {"YES visible", 14, true, talking, true, button("YES") + kKill5},
        {"YES hidden", 14, true, idle, false, Log{"> FOCUS"} + kKill5},
        {"SKYPE", 15, true, idle, false, button("SKYPE") + button("DOWN") + button("UP") + kKill5},
        {"hang-up ringing", 16, true, ringing, true, Log{"> HOOK ON"} + button("NO") + kKill5},
        {"hang-up in a call", 16, true, talking, true, Log{"> HOOK ON"} + button("NO") + kKill5},
        {"hang-up dialling", 16, true, {false, false, true}, true, Log{"> HOOK ON"} + button("NO") + kKill5},
        {"hang-up idle", 16, true, idle, true,
         Log{"> HOOK ON"} + button("NO") + Log{"> HOOK ON", "clear field", "> MINIMIZE"} + kKill5},
        {"hook down", 17, true, talking, true, hookDown},
        {"hook up", 17, false, ringing, true, hookUp},
        {"second hook down", 21, true, dialling, false, hookDown},
        {"second hook up", 21, false, idle, false, hookUp},
        {"UP outside a call", 19, true, idle, true, button("UP") + kKill5},
        {"DOWN outside a call", 20, true, idle, true, Log{"timer 5 1000"} + button("DOWN")},
        {"DOWN in a call", 20, true, talking, true, Log{"timer 5 1000", "volume 22000"} + kKill5},
        {"DOWN released", 20, false, idle, true, kKill5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.calls = {"3", "8"};
        rig.fx.visible = row.visible;
        rig.key(row.code, row.pressed, row.call);
        // Compares the whole effects log, not only the commands, so kill and timer entries count
        // too.
        EXPECT_EQ(rig.fx.log, row.log);
    }
}

TEST(SkypeKeys, ReleasesAndUnknownCodesSendNothing)
{
    // Releases of these codes, and presses of the unknown codes 0, 22, 99 and -1, must send no
    // command even with every call flag set, and must leave the toggle alone.
    for (int code : {0, 12, 13, 14, 15, 16, 18, 19, 22, 99, -1}) {
        SCOPED_TRACE(code);
        Rig rig;
        rig.calls = {"3"};
        rig.release(code, {true, true, true});
        if (code == 0 || code == 22 || code == 99 || code == -1)
            rig.press(code, {true, true, true});
        EXPECT_EQ(rig.fx.commands(), Log{});
        EXPECT_TRUE(rig.windowToggle);
    }
}

TEST(SkypeKeys, HookSwitchWithoutCalls)
{
    Rig rig;
    rig.release(17);
    rig.press(21);
    // Without calls the hook switch sends no SET CALL commands. clear field is absent here because
    // commands() lists sent commands only.
    EXPECT_EQ(rig.fx.commands(), plain(Log{"> HOOK OFF", "> FOCUS"} + button("UP") + button("DOWN") +
                                       Log{"> OPEN CONTACTS", "> HOOK ON", "> MINIMIZE"}));
}

TEST(SkypeKeys, ShowHideAlternatesFromShowing)
{
    const Log show = Log{"> FOCUS"} + button("DOWN") + button("UP") + kKill5;
    const Log hide = Log{"> HOOK ON", "clear field", "> MINIMIZE"} + kKill5;
    Rig rig;
    // Presses of 18 alternate show, hide, show, hide from the starting toggle, and each release
    // logs only kill 5.
    for (const auto& expected : {show, hide, show, hide}) {
        rig.press(18);
        EXPECT_EQ(rig.fx.take(), expected);
        rig.release(18);
        EXPECT_EQ(rig.fx.take(), kKill5);
    }
    // The idle hang-up key hides too, so the next toggle shows again.
    rig.press(18);
    // After the show, the toggle expects hide. The idle hang-up key hides the window and sets the
    // toggle back to show.
    rig.press(16);
    rig.fx.take();
    rig.press(18);
    EXPECT_EQ(rig.fx.take(), show);
}

TEST(SkypeKeys, HashWaitsForASecondPress)
{
    struct Row {
        const char* name;
        double secondPressAt; // < 0: none
        Log commands;
    };
    const Row rows[] = {
        {"single", -1, button("#")},
        {"double within 400 ms", 399, button("+")},
        {"second after 400 ms", 401, button("#") + button("#")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        // Outside a call, # sends nothing at first and waits for the hash timer.
        rig.press(12);
        EXPECT_TRUE(rig.fx.commands().empty());
        // A second press at 399 ms, within the 400 ms window, sends + in place of both. At 401 ms
        // the first # has already gone out, and the second press starts its own wait.
        if (row.secondPressAt >= 0) {
            rig.runUntil(row.secondPressAt);
            rig.press(12);
        }
        // By 5000 ms every pending timer has fired, so no hash may be pending and no timer may
        // remain.
        rig.runUntil(5000);
        EXPECT_EQ(rig.fx.commands(), plain(row.commands));
        EXPECT_FALSE(rig.keys.hashPending);
        EXPECT_TRUE(rig.fx.timers.empty());
    }
}

TEST(SkypeKeys, SingleHashIsSentWhenTimerElevenFires)
{
    Rig rig;
    rig.press(12);
    rig.runUntil(399);
    EXPECT_TRUE(rig.fx.commands().empty());
    // The timer fires at exactly 400 ms: 399 sends nothing and 400 sends #.
    rig.runUntil(400);
    EXPECT_EQ(rig.fx.commands(), plain(button("#")));
}

TEST(SkypeKeys, DownHeldOutsideACall)
{
    Log fortyUps;
    for (int i = 0; i < 40; ++i)
        fortyUps = fortyUps + button("UP");
    struct Row {
        const char* name;
        int otherCode; // 0: none; another key event at 500 ms
        bool otherPressed;
        double releaseAt;
        Log after; // commands after the DOWN button
    };
    // Held to 3000 ms, DOWN outside a call is followed by 40 UP presses. A release at 999 ms ends
    // the hold before 1000 ms, so no UP follows. A digit press, an UP release or an unknown code
    // at 500 ms also ends it. NO does not, so the 40 UPs still follow NO's own commands.
    const Row rows[] = {
        {"held", 0, false, 3000, fortyUps},
        {"released at 999 ms", 0, false, 999, {}},
        {"digit pressed meanwhile", 1, true, 3000, button("1")},
        {"UP released meanwhile", 19, false, 3000, {}},
        {"unknown code meanwhile", 22, true, 3000, {}},
        {"NO pressed meanwhile", 13, true, 3000, Log{"> HOOK ON"} + button("NO") + fortyUps},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        // The press sends DOWN at once and marks a hold as pending.
        rig.press(20);
        EXPECT_TRUE(rig.keys.downHoldPending);
        if (row.otherCode != 0) {
            rig.runUntil(500);
            rig.key(row.otherCode, row.otherPressed);
        }
        rig.runUntil(row.releaseAt);
        rig.release(20);
        // By 5000 ms the hold has either run or been cancelled.
        rig.runUntil(5000);
        EXPECT_EQ(rig.fx.commands(), plain(button("DOWN") + row.after));
        EXPECT_FALSE(rig.keys.downHoldPending);
        EXPECT_TRUE(rig.fx.timers.empty());
    }
}

TEST(SkypeKeys, DownInACallLeavesNoHold)
{
    Rig rig;
    // In a call, DOWN is a volume step: its timer is killed at once and nothing is sent later.
    rig.press(20, {false, true, false});
    rig.runUntil(5000);
    EXPECT_TRUE(rig.fx.commands().empty());
    EXPECT_TRUE(rig.fx.timers.empty());
}

TEST(SkypeKeys, VolumeStepsInACall)
{
    struct Row {
        const char* name;
        int code;
        bool mixer;
        std::uint32_t volume;
        Log log;
    };
    // UP adds 8000 and caps at 65535, even from an out-of-range reading, and a reading of 0 steps
    // up to 8000. DOWN takes off 8000 and gives 0 for any result under 1000, so 8999 ends at 0
    // while 9000 ends at 1000. Without a mixer no volume is set, but DOWN still starts its timer.
    const Row rows[] = {
        {"UP", 19, true, 30000, {"volume 38000"}},
        {"UP to exactly the top", 19, true, 57535, {"volume 65535"}},
        {"UP past the top", 19, true, 60000, {"volume 65535"}},
        {"UP from beyond the top", 19, true, 0xFFFFFFFFu, {"volume 65535"}},
        {"UP from unreadable", 19, true, 0, {"volume 8000"}},
        {"DOWN", 20, true, 30000, {"timer 5 1000", "volume 22000"}},
        {"DOWN to exactly 1000", 20, true, 9000, {"timer 5 1000", "volume 1000"}},
        {"DOWN below 1000", 20, true, 8999, {"timer 5 1000", "volume 0"}},
        {"DOWN below 0", 20, true, 3000, {"timer 5 1000", "volume 0"}},
        {"UP without a mixer device", 19, false, 30000, {}},
        {"DOWN without a mixer device", 20, false, 30000, {"timer 5 1000"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.fx.mixer = row.mixer;
        rig.fx.volume = row.volume;
        rig.press(row.code, {false, true, false});
        EXPECT_EQ(rig.fx.log, row.log + kKill5);
    }
}

TEST(SkypeKeys, CallListChangedByANestedNotificationDuringTheSends)
{
    // Hanging up the first call ends it inside the send; Skype's reply to the
    // search rebuilds the list while the hook switch is still going through it.
    skype::WindowCallState window;
    skype::ProcessCallState process;
    process.inCall = true;
    process.activeCalls = {"3", "8"};
    Rig rig;
    // Every send passes through this hook, so a notification handled here runs in the middle of
    // onKey's loop over the calls.
    rig.fx.onSend = [&](const std::string& command) {
        // The expected log shows that handling call 3's end sends SEARCH ACTIVECALLS, and the
        // reply rebuilds the list with five ids, each then asked for its status.
        if (command == "SET CALL 3 STATUS FINISHED")
            skype::onNotification("CALL 3 STATUS FINISHED", skype::kSkypeSoftphone, window, process, rig.fx);
        else if (command == "SEARCH ACTIVECALLS")
            skype::onNotification("CALLS 11, 12, 13, 14, 15", skype::kSkypeSoftphone, window, process, rig.fx);
    };
    // onKey is given process.activeCalls itself, the very vector the notifications rebuild.
    skype::onKey(17, true, false, true, false, rig.keys, rig.windowToggle, process.activeCalls, rig.fx);
    // The loop still finishes call 8, which was listed when the key arrived, and finishes none of
    // 11 to 15.
    EXPECT_EQ(rig.fx.commands(),
              (Log{"HOOK ON", "SET CALL 3 STATUS FINISHED", "SEARCH ACTIVECALLS", "GET CALL 11 STATUS",
                   "GET CALL 12 STATUS", "GET CALL 13 STATUS", "GET CALL 14 STATUS", "GET CALL 15 STATUS",
                   "SET CALL 8 STATUS FINISHED", "MINIMIZE"}));
    // The rebuilt list is what remains afterwards.
    EXPECT_EQ(process.activeCalls, (Log{"11", "12", "13", "14", "15"}));
}
