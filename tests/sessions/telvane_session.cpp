// The run command's session: telvane.exe under Wine with the simulated handset,
// the Skype stand-in and the softphone stand-in playing SJ Phone, driven as a
// user and the softphones would, with a timeline of what the program, the
// handset, Skype and SJ Phone did.

#include "timeline.h"

#include <app_window.h>
#include <cmhid/sim/channel/driver.h>
#include <sip_peer.h>
#include <softphone_driver.h>
#include <standin_driver.h>
#include <telvane_process.h>

#include <platform/win/precise_clock.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// Default limit in milliseconds for each wait in the session.
constexpr DWORD kWaitMs = 10000;

using simhandset::Record;
using simhandset::RecordKind;
using wine_tests::nowMs;
using wine_tests::TelvaneProcess;

// Keeps ASCII code units and turns every other unit into '?', e.g. L"Tréiber" becomes "Tr?iber",
// which is enough for the timeline's text.
std::string narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// What Skype saw and said, in the words of its API.
std::string skypeLine(const skype_standin::Entry& e)
{
    using skype_standin::RecordKind;
    // Commands get "<-" and notifications "->", matching the legend that print() writes; any kind
    // not listed here falls through to describe().
    if (e.is(RecordKind::Command))
        return "<- " + e.text();
    if (e.is(RecordKind::Notification))
        return "-> " + e.text();
    if (e.is(RecordKind::Discover))
        return "discover broadcast from a client";
    if (e.is(RecordKind::Attach))
        return "attach reply, status " + std::to_string(e.value);
    return skype_standin::describe(e);
}

const char* messageName(std::uint64_t m)
{
    // Only the three left-button messages have names; any other value prints "?".
    switch (m) {
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    default: return "?";
    }
}

// What SJ Phone's windows received, in its own terms; empty for what the
// timeline leaves out.
std::string softphoneLine(const softphone_standin::Entry& e, HWND main)
{
    using softphone_standin::RecordKind;
    // Any window other than the main one is labelled as the incoming-call window.
    const std::string which = e.window == main ? "main window" : "incoming-call window";
    char key[64];
    switch (e.kind) {
    case RecordKind::Window: return "\"" + e.text + "\" opens";
    case RecordKind::Destroyed: return which + " closes";
    case RecordKind::Button: return "button \"" + e.text + "\" <- " + messageName(e.value);
    case RecordKind::Message:
        return which + " <- 0x036E (" + std::to_string(e.value) + ", " + std::to_string(e.result) + ")";
    // Only activations produce a line; a WA_INACTIVE record returns empty and is dropped.
    case RecordKind::Activate: return e.value != WA_INACTIVE ? which + " activated" : std::string();
    case RecordKind::Show: return which + (e.value ? " shown" : " hidden");
    case RecordKind::Key:
        // Keys without the injected flag are left out, so the timeline shows only keys that were
        // synthesised.
        if (!(e.flags & softphone_standin::flags::kInjected))
            return {};
        std::snprintf(key, sizeof key, "key 0x%02X scan 0x%02X %s", static_cast<unsigned>(e.value),
                      static_cast<unsigned>(e.result), e.keyUp() ? "up" : "down");
        return key;
    default: return {};
    }
}

// Plays a fixed script against telvane and records each step; print() then merges the handset,
// Skype and SJ Phone records into the same timeline, and main calls it on failure as well.
class Session {
public:
    // The timeline's origin is the moment the session is constructed.
    Session() : timeline_(nowMs()) {}

    int run()
    {
        auto handset = simhandset::HandsetDriver::connect();
        if (!handset)
            throw std::runtime_error("no simulated handset channel");
        // Kept in an optional so that print() can tell whether the handset was ever connected.
        handset_.emplace(std::move(*handset));
        // Records older than this are ignored by waitTaken and by print(), so earlier traffic on
        // the channel does not show up.
        firstRecord_ = handset_->recordCount();
        // Cleared so that telvane starts with no stored selection.
        wine_tests::deleteStoredSelection();

        step("Skype is running (the stand-in)");
        skype_ = skype_standin::StandinDriver::launch();
        if (!skype_)
            throw std::runtime_error("the Skype stand-in did not start");

        step("telvane starts");
        auto p = launch();
        // The arrival of "PROTOCOL 5" at Skype is taken as the moment the program attached.
        if (!skype_->waitCommand("PROTOCOL 5", 0, kWaitMs))
            throw std::runtime_error("Skype did not attach");
        program(*p, "Skype attached");

        step("a second copy of telvane is started");
        {
            // The second copy is only observed: the timeline records whether it ended within
            // kWaitMs, after how long and with which exit code, and nothing fails either way.
            const double started = nowMs();
            auto second = TelvaneProcess::launch(false);
            DWORD code = 0;
            const bool ended = second->waitExit(kWaitMs, &code);
            timeline_.add(nowMs(), "program",
                          ended ? "the second copy ended by itself after " +
                                      std::to_string(static_cast<int>(nowMs() - started)) + " ms, exit code " +
                                      std::to_string(code)
                                : "the second copy is still running");
        }

        step("the handset is plugged in");
        handset_->waitExecuted(handset_->plug(), kWaitMs);
        // Waits, from firstRecord_, for the handset to have taken command 0x0030; the result is
        // ignored, so a timeout just lets the script go on.
        waitTaken(0x0030);
        pause(2000); // keys are reported from 1200 ms after the arrival

        step("X-Lite is chosen from the tray menu (popup 0, item 4)");
        chooseFromTray(*p, 4);
        program(*p, "after the choice");

        step("telvane is closed from its tray menu and started again");
        p->command(32775);
        p->waitExit(kWaitMs);
        timeline_.add(nowMs(), "program", "ended");
        // Marks the handset's record count at the restart, so the next wait cannot match the
        // command taken during the first run.
        restart_ = handset_->recordCount();
        p = launch();
        timeline_.add(nowMs(), "program", "combo box shows \"" + narrow(p->controlText(1012)) + "\"");
        // The handset is still plugged in: the library reports it at once.
        waitTaken(0x0030, restart_);
        pause(2000);

        step("another program sends ON_BUZZER: the ring burst for X-Lite");
        // Both waits start from this mark; the second allows 15 s instead of the default.
        const std::uint64_t burst = handset_->recordCount();
        p->sendRegistered("ON_BUZZER");
        waitTaken(0x0011, burst);
        waitTaken(0x0010, burst, 15000);

        step("Skype is chosen from the tray menu (popup 4, item 0)");
        chooseFromTray(*p, 0);
        program(*p, "after the choice");

        step("an incoming Skype call: call 7 rings");
        // Each mark is taken before the action it follows, so the wait matches only a record that
        // came after that action.
        std::uint64_t mark = handset_->recordCount();
        skype_->incomingCall("7", "INCOMING_P2P");
        waitTaken(0x0011, mark);
        pause(1500);

        step("the user lifts the handset");
        mark = handset_->recordCount();
        key(0x00C0);
        skype_->waitCommand("OPEN CONTACTS", 0, kWaitMs);
        waitTaken(0x0022, mark);

        step("the user dials 1, 2, 3 into the call");
        // Each scan code is sent, then the same code with 0x80 set, e.g. 0x10 then 0x90.
        for (std::uint16_t scan : {0x0000, 0x0010, 0x0020}) {
            key(scan);
            key(static_cast<std::uint16_t>(scan | 0x80));
        }
        // The Skype command for the last digit's release shows that all three digits have arrived.
        skype_->waitCommand("BTN_RELEASED 3", 0, kWaitMs);
        pause(500);

        step("the user puts the handset down");
        mark = handset_->recordCount();
        key(0x0040);
        skype_->waitCommand("MINIMIZE", 0, kWaitMs);
        waitTaken(0x0021, mark);
        pause(300);

        step("SJ Phone is running (the softphone stand-in as SJphone.exe)");
        sjPhone_ = softphone_standin::SoftphoneStandin::launch(softphone_standin::Softphone::SjPhone);
        if (!sjPhone_)
            throw std::runtime_error("the SJ Phone stand-in did not start");

        step("SJ Phone is chosen from the tray menu (popup 0, item 3)");
        chooseFromTray(*p, 3);
        program(*p, "after the choice");
        // Returns after kWaitMs even if the status never matches; the next timeline line shows
        // what it read.
        waitStatus(*p, L"SJ Phone is running");
        program(*p, "the poller found it");

        step("an incoming SJ Phone call: its incoming-call window opens");
        mark = handset_->recordCount();
        if (!sjPhone_->openIncoming())
            throw std::runtime_error("the incoming-call window did not open");
        waitTaken(0x0011, mark);
        pause(1500);

        step("the user lifts the handset");
        // Taken before the key, so waitButtons counts only the six button messages that this key
        // causes.
        std::uint64_t sjMark = sjPhone_->recordCount();
        key(0x00C0);
        waitButtons(sjMark, 6);
        step("SJ Phone takes the call: its incoming-call window closes");
        mark = handset_->recordCount();
        sjPhone_->closeIncoming();
        waitTaken(0x0010, mark);

        step("the user dials 4, 5, 6");
        sjMark = sjPhone_->recordCount();
        for (std::uint16_t scan : {0x0001, 0x0011, 0x0021}) {
            key(scan);
            key(static_cast<std::uint16_t>(scan | 0x80));
        }
        waitButtons(sjMark, 3);
        pause(300);

        step("the user puts the handset down");
        sjMark = sjPhone_->recordCount();
        key(0x0040);
        waitButtons(sjMark, 6);
        // Waits for a Show record with value 0 on the main window, i.e. the main window being
        // hidden.
        sjPhone_->waitRecord(sjMark, [&](const softphone_standin::Entry& e) {
            return e.is(softphone_standin::RecordKind::Show) && e.window == sjPhone_->mainWindow() && e.value == 0;
        });
        pause(300);

        // Skipped, with a timeline note, when no SIPp peer is configured in the environment.
        playXLiteCall(*p);

        step("telvane is closed from its tray menu");
        p->command(32797);
        p->waitExit(kWaitMs);
        timeline_.add(nowMs(), "program", "ended");

        print();
        return 0;
    }

    void print()
    {
        // Handset records from firstRecord_ on, including those from before the restart.
        if (handset_)
            timeline_.addHandsetRecords(*handset_, handset_->records(firstRecord_), false);
        if (skype_) {
            for (const auto& e : skype_->records()) {
                using skype_standin::RecordKind;
                if (e.is(RecordKind::Script))
                    continue;
                if (e.text() == "PING" || e.text() == "PONG")
                    continue; // the keep-alive, every 13 s
                timeline_.add(e.ms, "skype", skypeLine(e));
            }
        }
        if (sjPhone_) {
            for (const auto& e : sjPhone_->records()) {
                // Records for which softphoneLine returns empty text stay out of the timeline.
                std::string line = softphoneLine(e, sjPhone_->mainWindow());
                if (!line.empty())
                    timeline_.add(e.ms, "sjphone", std::move(line));
            }
        }
        std::printf("skype <- a command the program sent; skype -> what Skype answered or told it\n");
        std::printf("sjphone: what reached SJ Phone's windows; keys are every synthesised key on the desktop\n");
        timeline_.print();
        if (handset_) {
            const auto s = handset_->state();
            std::printf("\nhandset at the end: ringer %s, LED pattern %d, %u commands taken\n", s.ringer ? "on" : "off",
                        simhandset::ledPattern(s.ledValue), s.commandsTaken);
        }
        // Prints the selection that telvane left stored, if there is one.
        DWORD stored = 0;
        if (wine_tests::storedSelection(&stored))
            std::printf("stored selection: %ld\n", static_cast<long>(stored));
    }

private:
    // An X-Lite call: SIPp, in a network namespace beside telvane's, sends an
    // INVITE to telvane's address and gives up with a CANCEL. telvane sees
    // both in the captured traffic and rings and silences the handset.
    void playXLiteCall(const TelvaneProcess& p)
    {
        // Filled by fromEnvironment with the reason whenever no peer is returned.
        std::string reason;
        auto sip = wine_tests::SipPeer::fromEnvironment(&reason);
        if (!sip) {
            // The call is left out and the session goes on with telvane's closing step.
            step(("the X-Lite call is left out: " + reason).c_str());
            return;
        }
        step("X-Lite is chosen from the tray menu (popup 0, item 4)");
        chooseFromTray(p, 4);
        program(p, "after the choice");

        step(("an X-Lite call: SIPp sends an INVITE to " + sip->target() + ":5060").c_str());
        std::uint64_t mark = handset_->recordCount();
        // The capture opened at start-up, long before; the INVITE rings at once.
        if (!sip->scenario("invite.xml", 0))
            throw std::runtime_error("SIPp did not send the INVITE");
        timeline_.add(nowMs(), "sip", "SIPp ended: INVITE sent");
        // Throws if the ring never arrives, unlike waitTaken, which ignores a timeout.
        requireTaken(0x0011, mark, "the INVITE did not ring the handset");
        pause(1500);

        step("the caller gives up: SIPp sends a CANCEL");
        mark = handset_->recordCount();
        if (!sip->scenario("cancel.xml", 0))
            throw std::runtime_error("SIPp did not send the CANCEL");
        timeline_.add(nowMs(), "sip", "SIPp ended: CANCEL sent");
        requireTaken(0x0010, mark, "the CANCEL did not silence the handset");
        pause(300);
    }

    void requireTaken(std::uint32_t value, std::uint64_t from, const char* otherwise)
    {
        // Matches only CommandTaken records with the given value at or after from, within kWaitMs.
        if (!handset_->waitRecord(
                from,
                [&](const Record& r) { return r.kind == static_cast<std::uint32_t>(RecordKind::CommandTaken) && r.a == value; },
                kWaitMs))
            throw std::runtime_error(otherwise);
    }

    std::unique_ptr<TelvaneProcess> launch()
    {
        // The timeline line below is fixed text added once launch returns; it does not read the
        // window's title.
        auto p = TelvaneProcess::launch();
        timeline_.add(nowMs(), "program", "main window \" Dravoline R5 USB Phone Treiber Version 1.262\" is up");
        program(*p, "after start");
        return p;
    }

    void program(const TelvaneProcess& p, const char* when)
    {
        timeline_.add(nowMs(), "program", std::string(when) + ": status \"" + narrow(p.statusText()) + "\"");
    }

    void waitStatus(const TelvaneProcess& p, const std::wstring& text)
    {
        // Polls every 10 ms and returns either on a match or at the deadline, without reporting
        // which.
        const double deadline = nowMs() + kWaitMs;
        while (p.statusText() != text && nowMs() < deadline)
            ::Sleep(10);
    }

    // Until `count` button messages reached SJ Phone from `from` on.
    void waitButtons(std::uint64_t from, size_t count)
    {
        const double deadline = nowMs() + kWaitMs;
        // Counts button messages from from on and returns at the deadline even if fewer arrived.
        while (sjPhone_->buttonMessages(from).size() < count && nowMs() < deadline)
            ::Sleep(5);
    }

    void step(const char* text) { timeline_.add(nowMs(), "script", text); }

    static void pause(std::uint32_t ms) { platform::win::sleepPreciseMs(ms); }

    // Each key waits until the handset has executed it, so key presses and releases keep their
    // order.
    void key(std::uint16_t scan) { handset_->waitExecuted(handset_->key(scan), kWaitMs); }

    void waitTaken(std::uint32_t value, std::uint64_t from = 0, DWORD timeoutMs = kWaitMs)
    {
        // A from of 0 means the session's first record, so waits without a mark can match any
        // record since the session began.
        handset_->waitRecord(
            from ? from : firstRecord_,
            [&](const Record& r) { return r.kind == static_cast<std::uint32_t>(RecordKind::CommandTaken) && r.a == value; },
            timeoutMs);
    }

    // Right click on the icon, then the keyboard down to the item and Return;
    // returns once the posted command has changed the status line.
    void chooseFromTray(const TelvaneProcess& p, int item)
    {
        // The status before the choice; the last loop waits for it to change.
        const std::wstring before = p.statusText();
        ::PostMessageA(p.mainWindow(), ::RegisterWindowMessageA("WM_TRAY_ICON_NOTIFY_MESSAGE"), 1, WM_RBUTTONDOWN);
        HWND popup = nullptr;
        const double deadline = nowMs() + kWaitMs;
        while (!(popup = ::FindWindowA("#32768", nullptr)) && nowMs() < deadline)
            ::Sleep(5);
        if (!popup)
            throw std::runtime_error("the tray menu did not open");
        // item+1 Down presses, since the first press highlights item 0: item 4 takes five Downs,
        // then Return.
        for (int i = 0; i <= item; ++i)
            ::PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
        // Both loops share the one deadline that opening the menu used, so all of chooseFromTray
        // waits at most kWaitMs.
        while (::IsWindowVisible(popup) && nowMs() < deadline)
            ::Sleep(5);
        // Returns when the status changes or at the deadline; a choice that leaves the status
        // unchanged costs the rest of the wait.
        while (p.statusText() == before && nowMs() < deadline)
            ::Sleep(5);
    }

    sessions::Timeline timeline_;
    std::optional<simhandset::HandsetDriver> handset_;
    std::unique_ptr<skype_standin::StandinDriver> skype_;
    std::unique_ptr<softphone_standin::SoftphoneStandin> sjPhone_;
    std::uint64_t firstRecord_ = 0;
    // Handset record count when telvane was started the second time.
    std::uint64_t restart_ = 0;
};

} // namespace

int main()
{
    // Unique per process, as in the benchmark, so that sessions running side by side do not share
    // a handset channel.
    const std::string channel = "telvane-session-" + std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableA("TELVANE_SIMHANDSET", channel.c_str());
    Session session;
    try {
        return session.run();
    } catch (const std::exception& e) {
        // On failure the timeline collected so far is printed first, then the error.
        session.print();
        std::fprintf(stderr, "\nsession failed: %s\n", e.what());
        return 1;
    }
}
