/*
 * Drives the Skype connect, notification and keep-alive handlers against recording effects, and
 * checks row by row the exact log of commands, LED, buzzer, pause and timer requests, the call
 * flags and the active-call list they leave. Rig bundles a window state, a process state and a
 * RecordingEffects; notify and tick pass all three to the handlers, which change them in place.
 * Each case builds a fresh Rig, so nothing carries between rows. Several tests set onSend so a
 * reply arrives inside the send that asked for it. That checks that nested handling builds on the
 * outer handler's state and is not overwritten when the outer handler resumes.
 */
#include "recording_effects.h"

#include <skype/core/skype_notifications.h>

#include <gtest/gtest.h>

using testing_support::RecordingEffects;
using Log = std::vector<std::string>;

namespace {

// One rig per case. The handlers change window, process and fx in place, so a reused rig would
// carry flags, calls and log into the next row.
struct Rig {
    skype::WindowCallState window;
    skype::ProcessCallState process;
    RecordingEffects fx;

    // The selected softphone defaults to Skype. Tests that pass another number check that the
    // handler then drops the notification entirely.
    void notify(const std::string& text, int selected = skype::kSkypeSoftphone)
    {
        skype::onNotification(text, selected, window, process, fx);
    }
    void tick(int selected = skype::kSkypeSoftphone) { skype::onKeepAliveTimer(selected, window, process, fx); }

    // The four call flags that are set, by name.
    std::string flags() const
    {
        // Names are joined with single spaces and no leading space, always in the order ringing,
        // ringerOn, outgoing, inCall. For example, only ringerOn and inCall set gives "ringerOn
        // inCall", and none set gives "".
        std::string out;
        auto add = [&out](bool on, const char* name) {
            if (on)
                out += out.empty() ? name : std::string(" ") + name;
        };
        add(window.incomingRinging, "ringing");
        add(window.ringerOn, "ringerOn");
        add(window.outgoingCall, "outgoing");
        add(process.inCall, "inCall");
        return out;
    }
    // The parameters follow the same order as the names in flags(), so a row's setup and its
    // expected string read alike.
    void setFlags(bool ringing, bool ringerOn, bool outgoing, bool inCall)
    {
        window.incomingRinging = ringing;
        window.ringerOn = ringerOn;
        window.outgoingCall = outgoing;
        process.inCall = inCall;
    }
};

// The left operand is taken by value, so composing expected logs from the named constants below
// never changes those constants.
Log operator+(Log a, const Log& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ending a call stops timer 7 and then asks Skype to search for calls still active.
const Log kSearch = {"kill 7", "> SEARCH ACTIVECALLS"};
// The end sequences differ only in which pauses surround the LED and buzzer steps. Which one
// appears depends on the status that ended the call.
const Log kEndWithPauses = Log{"pause 50", "led 1", "pause 50", "buzzer 0", "pause 50"} + kSearch;
const Log kEndShort = Log{"led 1", "pause 50", "buzzer 0", "pause 50"} + kSearch;
const Log kEndVoicemailSent = Log{"led 1", "pause 50", "buzzer 0"} + kSearch;
// This is what an empty call list produces: LED pattern 1 and buzzer off, with no search.
const Log kNoCalls = {"led 1", "pause 50", "buzzer 0"};

} // namespace

// Attaching sets skypeAttached and logs, in order, a status line, the PROTOCOL 5 command, audio
// device selection and timer 7 with a 6000 ms period. The same four entries are expected on each
// pass of the loop.
TEST(SkypeConnect, AttachAnnouncesProtocolSetsAudioAndStartsKeepAlive)
{
    for (int selected : {skype::kSkypeSoftphone, 3, -1}) {
        SCOPED_TRACE(selected);
        Rig rig;
        skype::onConnectFinish(rig.window, rig.fx);
        EXPECT_TRUE(rig.window.skypeAttached);
        EXPECT_EQ(rig.fx.log, (Log{"status Using Skype now", "> PROTOCOL 5", "audio device", "timer 7 6000"}));
    }
}

TEST(SkypeNotification, IgnoredWhileAnotherSoftphoneIsSelected)
{
    for (int selected : {1, 5, -1, 6}) {
        SCOPED_TRACE(selected);
        Rig rig;
        rig.window.currentUserHandle = "me";
        rig.process.activeCalls = {"4"};
        // One notification of each kind the handler parses: call status, call type, call list,
        // error, user status, status and handle.
        for (const char* text : {"CALL 7 STATUS RINGING", "CALL 7 TYPE INCOMING_P2P", "CALL 7 STATUS FINISHED",
                                 "CALLS ", "CALLS 9", "ERROR 68", "USER me ONLINESTATUS AWAY", "USERSTATUS DND",
                                 "CURRENTUSERHANDLE other"})
            rig.notify(text, selected);
        // With another softphone selected, nothing is logged and every flag, the list, the status
        // and the handle keep their starting values.
        EXPECT_TRUE(rig.fx.log.empty());
        EXPECT_EQ(rig.flags(), "");
        EXPECT_EQ(rig.process.activeCalls, Log{"4"});
        EXPECT_EQ(rig.window.userStatus, "");
        EXPECT_EQ(rig.window.currentUserHandle, "me");
    }
}

TEST(SkypeNotification, StatusRowsInOrder)
{
    struct Row {
        const char* value;
        Log log;
        const char* flags; // starting from all four set
        Log calls;         // starting from {"4"}
    };
    // ROUTING restarts timer 7 at 5000 ms and asks for the type; RINGING only asks for the type.
    // Ending statuses clear all four flags, and VM_CANCELLED and VM_FAILED log two end sequences
    // back to back. INPROGRESS keeps only inCall and appends "7" after "4". Unknown values,
    // lower-case "finished" and an empty value change nothing, so matching is case-sensitive.
    const Row rows[] = {
        {"ROUTING", {"timer 7 5000", "> GET CALL 7 TYPE"}, "ringing ringerOn outgoing inCall", {"4"}},
        {"RINGING", {"> GET CALL 7 TYPE"}, "ringing ringerOn outgoing inCall", {"4"}},
        {"REFUSED", kEndWithPauses, "", {"4"}},
        {"INPROGRESS", {"pause 50", "led 4", "pause 50", "buzzer 0", "pause 50", "kill 7"}, "inCall", {"4", "7"}},
        {"MISSED", kEndWithPauses, "", {"4"}},
        {"CANCELLED", kEndWithPauses, "", {"4"}},
        {"FAILED", kEndWithPauses, "", {"4"}},
        {"FINISHED", kEndWithPauses, "", {"4"}},
        {"VM_SENT", kEndVoicemailSent, "", {"4"}},
        {"BUSY", kEndShort, "", {"4"}},
        {"VM_CANCELLED", kEndWithPauses + kEndShort, "", {"4"}},
        {"VM_FAILED", kEndWithPauses + kEndShort, "", {"4"}},
        {"UNPLACED", {}, "ringing ringerOn outgoing inCall", {"4"}},
        {"EARLYMEDIA", {}, "ringing ringerOn outgoing inCall", {"4"}},
        {"finished", {}, "ringing ringerOn outgoing inCall", {"4"}},
        {"", {}, "ringing ringerOn outgoing inCall", {"4"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        Rig rig;
        // Starting with every flag set shows exactly which flags each status clears.
        rig.setFlags(true, true, true, true);
        rig.process.activeCalls = {"4"};
        rig.notify(std::string("CALL 7 STATUS ") + row.value);
        EXPECT_EQ(rig.fx.log, row.log);
        EXPECT_EQ(rig.flags(), row.flags);
        EXPECT_EQ(rig.process.activeCalls, row.calls);
    }
}

TEST(SkypeNotification, CallTypes)
{
    struct Row {
        const char* name;
        const char* type;
        const char* userStatus;
        bool inCallBefore;
        Log log;
        const char* flags;
    };
    // The three outcomes of a type notification: ring is LED 3, a 30 ms pause and buzzer on;
    // silent is LED 3 alone; quiet is LED 3, a pause and buzzer off.
    const Log rings = {"led 3", "pause 30", "buzzer 1"}, silent = {"led 3"}, quiet = {"led 3", "pause 50", "buzzer 0"};
    const char* const ringing = "ringing ringerOn inCall";
    // An incoming call rings only when the user is not DND and no call was already in progress.
    // Either way it sets ringing, ringerOn and inCall. Outgoing calls are always quiet and set
    // outgoing and inCall, whatever the user status.
    const Row rows[] = {
        {"incoming rings", "INCOMING_P2P", "ONLINE", false, rings, ringing},
        {"incoming PSTN rings", "INCOMING_PSTN", "", false, rings, ringing},
        {"do not disturb", "INCOMING_P2P", "DND", false, silent, ringing},
        {"second incoming call", "INCOMING_P2P", "ONLINE", true, silent, ringing},
        {"outgoing", "OUTGOING_P2P", "ONLINE", false, quiet, "outgoing inCall"},
        {"outgoing during a call", "OUTGOING_PSTN", "DND", true, quiet, "outgoing inCall"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.window.userStatus = row.userStatus;
        rig.process.inCall = row.inCallBefore;
        rig.notify(std::string("CALL 7 TYPE ") + row.type);
        EXPECT_EQ(rig.fx.log, row.log);
        EXPECT_EQ(rig.flags(), row.flags);
    }
}

TEST(SkypeNotification, OutgoingTypeEndsAnIncomingRing)
{
    Rig rig;
    // Ringing and ringerOn from an earlier incoming call are cleared by the outgoing type.
    rig.setFlags(true, true, false, true);
    rig.notify("CALL 7 TYPE OUTGOING_P2P");
    EXPECT_EQ(rig.flags(), "outgoing inCall");
}

TEST(SkypeNotification, CallsRebuildsTheList)
{
    struct Row {
        const char* text;
        Log log;
        Log calls;
        const char* flags; // starting from all four set
    };
    const char* const all = "ringing ringerOn outgoing inCall";
    // An empty list, a trailing blank or "0" empties the list, clears every flag and logs
    // kNoCalls. Otherwise the list is replaced by the listed ids, with blanks trimmed and an empty
    // trailing item skipped, and their statuses are requested in order. In that case the flags are
    // untouched. For example, "12,13, 14," gives three ids.
    const Row rows[] = {
        {"CALLS", kNoCalls, {}, ""},
        {"CALLS ", kNoCalls, {}, ""},
        {"CALLS 0", kNoCalls, {}, ""},
        {"CALLS 12", {"> GET CALL 12 STATUS"}, {"12"}, all},
        {"CALLS 12, 13", {"> GET CALL 12 STATUS", "> GET CALL 13 STATUS"}, {"12", "13"}, all},
        {"CALLS 12,13, 14,", {"> GET CALL 12 STATUS", "> GET CALL 13 STATUS", "> GET CALL 14 STATUS"},
         {"12", "13", "14"}, all},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Rig rig;
        rig.setFlags(true, true, true, true);
        rig.process.activeCalls = {"4", "5"};
        rig.notify(row.text);
        EXPECT_EQ(rig.fx.log, row.log);
        EXPECT_EQ(rig.process.activeCalls, row.calls);
        EXPECT_EQ(rig.flags(), row.flags);
    }
}

TEST(SkypeNotification, ACallIsListedOnce)
{
    // The status request after a rebuild answers INPROGRESS for a call already
    // listed, and so does a resume after a hold.
    Rig rig;
    // The status request for 12 is answered while the CALLS notification is still being handled.
    rig.fx.onSend = [&rig](const std::string& command) {
        if (command == "GET CALL 12 STATUS")
            rig.notify("CALL 12 STATUS INPROGRESS");
    };
    // Call 12 gets INPROGRESS twice (once nested, once at the end), and 13 goes from hold back to
    // INPROGRESS. The list still holds each id once, in listing order.
    rig.notify("CALLS 12, 13");
    rig.notify("CALL 13 STATUS LOCALHOLD");
    rig.notify("CALL 13 STATUS INPROGRESS");
    rig.notify("CALL 12 STATUS INPROGRESS");
    EXPECT_EQ(rig.process.activeCalls, (Log{"12", "13"}));
}

TEST(SkypeNotification, UserStatusAndHandle)
{
    struct Row {
        const char* text;
        const char* userStatus; // starting from "ONLINE"
        const char* handle;     // starting from "me"
    };
    // ONLINESTATUS sets the status only for the current handle; another user, another property or
    // a missing field is ignored. USERSTATUS sets the status even to empty, and CURRENTUSERHANDLE
    // replaces the handle. USERSTATUSES and PONG change nothing, so the first word must match
    // exactly.
    const Row rows[] = {
        {"USER me ONLINESTATUS AWAY", "AWAY", "me"},
        {"USER other ONLINESTATUS AWAY", "ONLINE", "me"},
        {"USER me MOODTEXT AWAY", "ONLINE", "me"},
        {"USER me", "ONLINE", "me"},
        {"USERSTATUS DND", "DND", "me"},
        {"USERSTATUS", "", "me"},
        {"CURRENTUSERHANDLE bob", "ONLINE", "bob"},
        {"USERSTATUSES DND", "ONLINE", "me"},
        {"PONG", "ONLINE", "me"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Rig rig;
        rig.window.userStatus = "ONLINE";
        rig.window.currentUserHandle = "me";
        rig.notify(row.text);
        EXPECT_EQ(rig.window.userStatus, row.userStatus);
        EXPECT_EQ(rig.window.currentUserHandle, row.handle);
        EXPECT_TRUE(rig.fx.log.empty());
    }
}

TEST(SkypeNotification, DoNotDisturbReportedBySkypeSilencesTheNextCall)
{
    Rig rig;
    // The handle must be known first, because the DND status is taken only for that handle. Once
    // it is, the next incoming call gets the silent outcome.
    rig.notify("CURRENTUSERHANDLE me");
    rig.notify("USER me ONLINESTATUS DND");
    rig.notify("CALL 7 TYPE INCOMING_P2P");
    EXPECT_EQ(rig.fx.log, Log{"led 3"});
}

TEST(SkypeNotification, OnlyErrorSixtyEightUndoesTheRingerDecision)
{
    struct Row {
        const char* text;
        bool ringerOn;
    };
    // The code is read as the leading number of the second word. So "068" and trailing text still
    // mean 68, while 680, 9, a missing code and "x68" do not.
    const Row rows[] = {
        {"ERROR 68", false},   {"ERROR 68 Access denied", false}, {"ERROR 068", false}, {"ERROR 680", true},
        {"ERROR 9 Unknown", true}, {"ERROR", true},                 {"ERROR x68", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Rig rig;
        rig.setFlags(true, true, false, true);
        rig.notify(row.text);
        EXPECT_EQ(rig.window.ringerOn, row.ringerOn);
        // Only ringerOn ever changes here; ringing and inCall stay set.
        EXPECT_EQ(rig.flags(), row.ringerOn ? "ringing ringerOn inCall" : "ringing inCall");
    }
}

TEST(SkypeKeepAlive, PingsAndRetakesAnUndoneRingerDecision)
{
    struct Row {
        const char* name;
        int selected;
        bool ringing, ringerOn, inCall;
        const char* userStatus;
        Log log;
        bool ringerOnAfter;
    };
    // Every tick sends PING. When ringing is set but ringerOn was undone, the tick sets ringerOn
    // again. It rings (buzzer on, then 50 ms pause) only when not in a call and not DND. With
    // another softphone selected, the buzzer goes on without a pause, despite DND and inCall. Idle
    // leaves ringerOn false.
    const Row rows[] = {
        {"idle", 0, false, false, false, "", {"> PING"}, false},
        {"decision standing", 0, true, true, true, "", {"> PING"}, true},
        {"undone, not in a call", 0, true, false, false, "", {"> PING", "buzzer 1", "pause 50"}, true},
        {"undone, in a call", 0, true, false, true, "", {"> PING"}, true},
        {"undone, do not disturb", 0, true, false, false, "DND", {"> PING"}, true},
        {"undone, another softphone", 4, true, false, true, "DND", {"> PING", "buzzer 1"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.setFlags(row.ringing, row.ringerOn, false, row.inCall);
        rig.window.userStatus = row.userStatus;
        rig.tick(row.selected);
        EXPECT_EQ(rig.fx.log, row.log);
        EXPECT_EQ(rig.window.ringerOn, row.ringerOnAfter);
    }
}

TEST(SkypeKeepAlive, ErrorSixtyEightThenTick)
{
    Rig rig;
    rig.notify("CALL 7 TYPE INCOMING_P2P");
    rig.notify("ERROR 68");
    EXPECT_FALSE(rig.window.ringerOn);
    // Clearing the log leaves only the tick's own entries for the comparison.
    rig.fx.take();
    rig.tick();
    // The incoming call set inCall, so the decision is taken without ringing.
    EXPECT_EQ(rig.fx.log, Log{"> PING"});
    EXPECT_TRUE(rig.window.ringerOn);
}

TEST(SkypeNotification, RepliesNestedInsideSendsBuildOnTheOuterState)
{
    // A whole incoming call, each reply delivered inside the send that asked for it.
    Rig rig;
    // Both replies run inside the sends: the type answers the type request, and an empty list
    // answers the search.
    rig.fx.onSend = [&rig](const std::string& command) {
        if (command == "GET CALL 7 TYPE")
            rig.notify("CALL 7 TYPE INCOMING_P2P");
        else if (command == "SEARCH ACTIVECALLS")
            rig.notify("CALLS ");
    };
    rig.notify("CALL 7 STATUS RINGING");
    // The ring entries follow the type request because they are logged by the nested type handler.
    EXPECT_EQ(rig.fx.take(), (Log{"> GET CALL 7 TYPE", "led 3", "pause 30", "buzzer 1"}));
    EXPECT_EQ(rig.flags(), "ringing ringerOn inCall");

    rig.notify("CALL 7 STATUS INPROGRESS");
    EXPECT_EQ(rig.flags(), "inCall");
    EXPECT_EQ(rig.process.activeCalls, Log{"7"});

    rig.fx.take();
    rig.notify("CALL 7 STATUS FINISHED");
    // The nested empty CALLS reply logs kNoCalls right after the search command that ended the end
    // sequence.
    EXPECT_EQ(rig.fx.take(), kEndWithPauses + kNoCalls);
    EXPECT_EQ(rig.flags(), "");
    EXPECT_TRUE(rig.process.activeCalls.empty());
}

TEST(SkypeNotification, NestedEndOfCallIsNotUndoneByTheOuterHandler)
{
    // An outgoing call that fails while its type is being asked for: the
    // failure's stop of timer 7 stands.
    Rig rig;
    rig.fx.onSend = [&rig](const std::string& command) {
        if (command == "GET CALL 9 TYPE")
            rig.notify("CALL 9 STATUS FAILED");
    };
    // ROUTING starts timer 7, then the nested FAILED stops it. Once the outer handler returns, the
    // timer map must still lack the keep-alive timer and all flags must stay clear.
    rig.notify("CALL 9 STATUS ROUTING");
    EXPECT_EQ(rig.fx.timers.count(skype::kKeepAliveTimer), 0u);
    EXPECT_EQ(rig.flags(), "");

    // A new call listed while the search for the ended one is under way stays in the call.
    Rig second;
    // Starts in a call. The FINISHED for call 10 searches, the nested CALLS 11 requests call 11's
    // status, and the nested INPROGRESS lists call 11. The outer handler must not then clear
    // inCall or the list.
    second.setFlags(false, false, false, true);
    second.fx.onSend = [&second](const std::string& command) {
        if (command == "SEARCH ACTIVECALLS")
            second.notify("CALLS 11");
        else if (command == "GET CALL 11 STATUS")
            second.notify("CALL 11 STATUS INPROGRESS");
    };
    second.notify("CALL 10 STATUS FINISHED");
    EXPECT_EQ(second.flags(), "inCall");
    EXPECT_EQ(second.process.activeCalls, Log{"11"});
}
