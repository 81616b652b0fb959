// Skype calls through the whole program: the Skype stand-in on one side, the
// simulated handset on the other.

#include "screen_capture.h"
#include "telvane_fixture.h"

#include <cmhid/sim/dll/handset_window.h>

#include <algorithm>
#include <functional>

using namespace wine_tests;
using skype_standin::StandinDriver;

namespace {

// The command lines, without the keep-alive's "PING" that may fall anywhere.
std::vector<std::string> texts(const std::vector<skype_standin::Entry>& commands)
{
    std::vector<std::string> out;
    for (const auto& c : commands)
        if (c.text() != "PING")
            out.push_back(c.text());
    return out;
}

// Without what a (further) attach sends: "PROTOCOL 5" and the audio devices.
std::vector<std::string> withoutAttach(std::vector<std::string> lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l == "PROTOCOL 5" || l.rfind("SET AUDIO_", 0) == 0; }),
                lines.end());
    return lines;
}

// True when `expected` appears in `actual` in order, other lines allowed between.
bool inOrder(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    auto at = actual.begin();
    for (const auto& line : expected) {
        at = std::find(at, actual.end(), line);
        if (at == actual.end())
            return false;
        ++at;
    }
    return true;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += "  " + l + "\n";
    return s;
}

class SkypeCallTest : public TelvaneFixture {
protected:
    void SetUp() override
    {
        TelvaneFixture::SetUp();
        deleteStoredSelection(); // Skype
        skype_ = StandinDriver::launch();
        ASSERT_TRUE(skype_);
    }

    StandinDriver& skype() { return *skype_; }

    // Every discover draws an attach, and every attach "PROTOCOL 5" and the
    // two audio device commands; waits until all of them have been sent.
    void waitAttachesDone()
    {
        const double deadline = nowMs() + kWaitMs;
        for (;;) {
            size_t discovers = 0, outs = 0;
            for (const auto& e : skype().records()) {
                discovers += e.is(skype_standin::RecordKind::Discover);
                outs += e.is(skype_standin::RecordKind::Command) && e.text().rfind("SET AUDIO_OUT", 0) == 0;
            }
            if (discovers > 0 && outs >= discovers)
                return;
            if (nowMs() >= deadline)
                throw std::runtime_error("Skype's attaches did not finish");
            ::Sleep(5);
        }
    }

    // Starts the program with the handset and waits until Skype has attached
    // and both the attach and the handset's arrival have set the audio device.
    std::unique_ptr<TelvaneProcess> startAttached()
    {
        auto p = start(true);
        if (!skype().waitCommand("PROTOCOL 5", 0, kWaitMs))
            throw std::runtime_error("Skype did not attach");
        // The handset's arrival sets the devices once more.
        auto isAudioOut = [](const skype_standin::Entry& e) {
            return e.is(skype_standin::RecordKind::Command) && e.text().rfind("SET AUDIO_OUT", 0) == 0;
        };
        std::uint64_t from = 0;
        for (int i = 0; i < 2; ++i) {
            auto out = skype().waitRecord(from, isAudioOut, kWaitMs);
            if (!out)
                throw std::runtime_error("the audio devices were not set");
            from = out->index + 1;
        }
        waitAttachesDone();
        return p;
    }

    // What the program sent Skype from `from` up to and with the first `last`.
    std::vector<std::string> sentUntil(std::uint64_t from, const std::string& last)
    {
        auto end = skype().waitCommand(last, from, kWaitMs);
        if (!end)
            return texts(skype().commands(from));
        auto all = skype().commands(from);
        all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& e) { return e.index > end->index; }),
                  all.end());
        return texts(all);
    }

private:
    std::unique_ptr<StandinDriver> skype_;
};

} // namespace

TEST_F(SkypeCallTest, AttachAnnouncesTheProtocolAndTheHandsetAsAudioDevice)
{
    auto p = start();
    auto protocol = skype().waitCommand("PROTOCOL 5", 0, kWaitMs);
    ASSERT_TRUE(protocol);
    auto out = skype().waitRecord(protocol->index, [](const skype_standin::Entry& e) {
        return e.is(skype_standin::RecordKind::Command) && e.text().rfind("SET AUDIO_OUT", 0) == 0;
    });
    ASSERT_TRUE(out);
    // Both loops discover at start, so Skype may attach twice, the second time
    // while the first attach is still sending; each sends its three in order.
    auto lines = texts(skype().commands(protocol->index));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "PROTOCOL 5");
    auto in = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("SET AUDIO_IN ", 0) == 0; });
    ASSERT_NE(in, lines.end()) << joined(lines);
    const std::string device = in->substr(13);
    EXPECT_NE(device.find("USB"), std::string::npos) << "the handset's mixer device";
    EXPECT_TRUE(inOrder(lines, {"PROTOCOL 5", "SET AUDIO_IN " + device, "SET AUDIO_OUT " + device})) << joined(lines);
    EXPECT_EQ(p->statusText(), L"Using Skype now");

    // Menu selection of Skype now says so too; the combo does not.
    p->command(32776);
    EXPECT_EQ(p->statusText(), L"Using Skype now");
    HWND combo = p->control(1012);
    ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
    ::SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ::SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    p->send(WM_NULL);
    EXPECT_EQ(p->statusText(), L"Searching For Skype");

    // Each handset arrival sends the pair again, input first. Skype may attach
    // once more meanwhile, with a pair of its own: count the attaches too.
    waitAttachesDone();
    const std::uint64_t from = skype().recordCount();
    handset().plug();
    const double deadline = nowMs() + kWaitMs;
    std::vector<std::string> sent;
    size_t protocols = 0, ins = 0, outs = 0;
    do {
        ::Sleep(5);
        sent = texts(skype().commands(from));
        protocols = static_cast<size_t>(std::count(sent.begin(), sent.end(), "PROTOCOL 5"));
        ins = static_cast<size_t>(std::count(sent.begin(), sent.end(), "SET AUDIO_IN " + device));
        outs = static_cast<size_t>(std::count(sent.begin(), sent.end(), "SET AUDIO_OUT " + device));
    } while ((outs < protocols + 1 || ins != outs) && nowMs() < deadline);
    EXPECT_EQ(ins, protocols + 1) << joined(sent);
    EXPECT_EQ(outs, protocols + 1) << joined(sent);
    auto firstAudio = std::find_if(sent.begin(), sent.end(), [](const std::string& l) { return l.rfind("SET AUDIO", 0) == 0; });
    ASSERT_NE(firstAudio, sent.end());
    EXPECT_EQ(*firstAudio, "SET AUDIO_IN " + device) << "input first";
}

TEST_F(SkypeCallTest, IncomingCallRingsIsAnsweredDialledIntoAndHungUp)
{
    auto p = startAttached();
    const std::uint64_t handsetFrom = handset().recordCount();
    std::uint64_t from = skype().recordCount();

    // Ringing: the program asks for the type, then flashes and rings.
    ASSERT_TRUE(skype().incomingCall("7", "INCOMING_P2P"));
    EXPECT_TRUE(skype().waitCommand("GET CALL 7 TYPE", from));
    EXPECT_EQ(commandsUntil(handsetFrom, 0x0011), (std::vector<std::uint32_t>{0x0023, 0x0011}));
    EXPECT_EQ(handset().state().ringer, 1u);

    // YES answers: the ringer stops first, Skype picks up, the LEDs show the call.
    from = skype().recordCount();
    const std::uint64_t answered = handset().recordCount();
    key(0x0030);
    key(0x00B0);
    EXPECT_TRUE(skype().waitCommand("HOOK OFF", from));
    EXPECT_EQ(commandsUntil(answered, 0x0022), (std::vector<std::uint32_t>{0x0010, 0x0022}));
    ASSERT_TRUE(waitCommand(answered, 0x0010));
    EXPECT_EQ(handset().state().ringer, 0u);

    // Digits go into the call as tones and as buttons.
    from = skype().recordCount();
    key(0x0000); // 1
    key(0x0080);
    key(0x0013); // 0
    key(0x0093);
    key(0x0023); // #: during a call at once
    key(0x00A3);
    const auto dialled = withoutAttach(sentUntil(from, "BTN_RELEASED #"));
    EXPECT_EQ(dialled, (std::vector<std::string>{"SET CALL 7 DTMF 1", "BTN_PRESSED 1", "BTN_RELEASED 1",
                                                 "SET CALL 7 DTMF 0", "BTN_PRESSED 0", "BTN_RELEASED 0",
                                                 "SET CALL 7 DTMF #", "BTN_PRESSED #", "BTN_RELEASED #"}))
        << joined(dialled);

    // Putting the handset down hangs up; the end of the call is seen through
    // the list of active calls, which comes back empty.
    from = skype().recordCount();
    const std::uint64_t hungUp = handset().recordCount();
    key(0x0040);
    const auto ending = sentUntil(from, "MINIMIZE");
    EXPECT_TRUE(inOrder(ending, {"HOOK ON", "SEARCH ACTIVECALLS", "MINIMIZE"})) << joined(ending);
    auto calls = skype().waitRecord(from, [](const skype_standin::Entry& e) {
        return e.is(skype_standin::RecordKind::Notification) && e.text().rfind("CALLS", 0) == 0;
    });
    ASSERT_TRUE(calls);
    EXPECT_EQ(calls->text(), "CALLS ");
    EXPECT_EQ(commandsUntil(hungUp, 0x0021).back(), 0x0021u);
    auto idle = handset().waitRecord(hungUp, [](const Record& r) { return isTaken(r, 0x0021); }, kWaitMs);
    ASSERT_TRUE(idle);
    EXPECT_TRUE(waitCommand(idle->index, 0x0010)) << "and the ringer off after the idle pattern";
}

TEST_F(SkypeCallTest, OutgoingCallShowsItsProgressOnTheLeds)
{
    auto p = startAttached();
    std::uint64_t handsetFrom = handset().recordCount();
    std::uint64_t from = skype().recordCount();

    ASSERT_TRUE(skype().outgoingCall("9", "OUTGOING_PSTN"));
    EXPECT_TRUE(skype().waitCommand("GET CALL 9 TYPE", from));
    // Not incoming: the ringing pattern, the ringer silent.
    EXPECT_EQ(commandsUntil(handsetFrom, 0x0010), (std::vector<std::uint32_t>{0x0023, 0x0010}));

    handsetFrom = handset().recordCount();
    ASSERT_TRUE(skype().callStatus("9", "INPROGRESS"));
    EXPECT_EQ(commandsUntil(handsetFrom, 0x0010), (std::vector<std::uint32_t>{0x0022, 0x0010}));

    // NO hangs up: the ringer pre-step, "HOOK ON" and the NO button.
    from = skype().recordCount();
    handsetFrom = handset().recordCount();
    key(0x0031);
    key(0x00B1);
    const auto ending = sentUntil(from, "BTN_RELEASED NO");
    EXPECT_TRUE(inOrder(ending, {"HOOK ON", "BTN_PRESSED NO", "BTN_RELEASED NO"})) << joined(ending);
    EXPECT_TRUE(waitCommand(handsetFrom, 0x0021)) << "the call ended";
}

TEST_F(SkypeCallTest, SilentSkypeIsDiscoveredAgain)
{
    auto p = startAttached();
    ASSERT_TRUE(skype().goSilent());
    const std::uint64_t from = skype().recordCount();
    // A cycle without a word from Skype is followed by a discover.
    auto discover = skype().waitRecord(
        from, [](const skype_standin::Entry& e) { return e.is(skype_standin::RecordKind::Discover); }, 30000);
    ASSERT_TRUE(discover);
    const std::uint64_t back = skype().recordCount();
    ASSERT_TRUE(skype().comeBack());
    EXPECT_TRUE(skype().waitCommand("PROTOCOL 5", back, 30000)) << "attached again";
}

// Any program can post or send the program's registered messages. Those that
// carry a pointer, and those that only threads of the program itself send, are
// taken from nobody else (the handset library's, from a binary of its own, are
// taken when sent); the program neither crashes nor acts on them.
TEST_F(SkypeCallTest, MessagesFromOtherProgramsNeitherCrashNorSteerIt)
{
    auto p = startAttached();
    const std::uint64_t from = skype().recordCount();
    const std::uint64_t handsetFrom = handset().recordCount();

    const char* const names[] = {"WM_SKYPE_MESSAGE_RECEIVE", "WM_SKYPE_MESSAGE_CONNECT_FINISH", "KEY_DOWN_MESSAGE",
                                 "KEY_UP_MESSAGE", "PELLICOR_ADDED", "PELLICOR_REMOVED", "PELLICOR_CHANGED",
                                 "XLite_RING_ON", "XLite_RING_OFF"};
    // Null, small, and addresses that are not mapped (the last not even canonical).
    const LPARAM values[] = {0, 1, 0x10, 0xFFFF, static_cast<LPARAM>(0xDEAD0000u),
                             static_cast<LPARAM>(0x8000000000000000ull)};
    for (const char* name : names) {
        const UINT id = ::RegisterWindowMessageA(name);
        for (LPARAM value : values) {
            ::PostMessageA(p->mainWindow(), id, 14, value);
            // Sent, only the pointer carriers: a key or an arrival sent from
            // another process cannot be told from the library's own.
            if (std::string(name).rfind("WM_SKYPE", 0) == 0) {
                DWORD_PTR answer = 0;
                ::SendMessageTimeoutA(p->mainWindow(), id, 0, value, SMTO_ABORTIFHUNG, kWaitMs, &answer);
            }
        }
    }
    // "OFF_BUZZER" is taken from anyone: once it has switched the ringer off,
    // everything posted before it has been handled.
    ::PostMessageA(p->mainWindow(), ::RegisterWindowMessageA("OFF_BUZZER"), 0, 0);
    ASSERT_TRUE(waitCommand(handsetFrom, 0x0010));
    ASSERT_TRUE(p->running());

    // No answer key pressed (the ringer went off once, for "OFF_BUZZER"), no
    // attach announced beyond Skype's own attaches.
    EXPECT_EQ(commandsUntil(handsetFrom, 0x0010), (std::vector<std::uint32_t>{0x0010}));
    size_t discovers = 0, protocols = 0;
    for (const auto& e : skype().records()) {
        if (e.index < from)
            continue;
        discovers += e.is(skype_standin::RecordKind::Discover);
        protocols += e.is(skype_standin::RecordKind::Command) && e.text() == "PROTOCOL 5";
    }
    EXPECT_EQ(protocols, discovers);

    // The SIP watcher's ringer message, with X-Lite selected: from another
    // program, posted or sent, it rings nothing (the watcher's own do, see
    // the SIP ring test).
    p->command(32801); // X-Lite
    const std::uint64_t sipFrom = handset().recordCount();
    const UINT ringOn = ::RegisterWindowMessageA("XLite_RING_ON");
    for (LPARAM value : values) {
        ::PostMessageA(p->mainWindow(), ringOn, 0, value);
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutA(p->mainWindow(), ringOn, 0, value, SMTO_ABORTIFHUNG, kWaitMs, &answer);
    }
    ::PostMessageA(p->mainWindow(), ::RegisterWindowMessageA("OFF_BUZZER"), 0, 0);
    EXPECT_EQ(commandsUntil(sipFrom, 0x0010), (std::vector<std::uint32_t>{0x0010})) << "the ringer went on";
    p->command(32771); // Skype again
    ASSERT_TRUE(p->running());

    // Skype's own notifications are still taken: a call rings.
    const std::uint64_t ringFrom = handset().recordCount();
    ASSERT_TRUE(skype().incomingCall("9", "INCOMING_P2P"));
    EXPECT_TRUE(skype().waitCommand("GET CALL 9 TYPE", from));
    EXPECT_EQ(commandsUntil(ringFrom, 0x0011), (std::vector<std::uint32_t>{0x0023, 0x0011}));
    EXPECT_TRUE(p->running());
}

namespace {

HWND waitHandsetWindow()
{
    const double deadline = nowMs() + kWaitMs;
    for (;;) {
        HWND w = ::FindWindowW(simhandset::kHandsetWindowClass, nullptr);
        if (w && ::IsWindowVisible(w))
            return w;
        if (nowMs() >= deadline)
            return nullptr;
        ::Sleep(10);
    }
}

// A capture once it shows what `ready` waits for, or the last one at the deadline.
Capture waitCapture(HWND w, const std::function<bool(const Capture&)>& ready)
{
    const double deadline = nowMs() + kWaitMs;
    for (;;) {
        Capture c = captureClient(w);
        if ((c.width > 0 && ready(c)) || nowMs() >= deadline)
            return c;
        ::Sleep(20);
    }
}

// The ringer disc's fill at its centre, as a COLORREF; CLR_INVALID off the capture.
COLORREF ringerFill(const Capture& c)
{
    const int x = (simhandset::kRingerRect.left + simhandset::kRingerRect.right) / 2;
    const int y = (simhandset::kRingerRect.top + simhandset::kRingerRect.bottom) / 2;
    if (x >= c.width || y >= c.height)
        return CLR_INVALID;
    const std::uint32_t px = c.at(x, y); // 0x00RRGGBB
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

// A click as the button sees it: mouse down, then up, on the button itself.
void click(HWND window, int id)
{
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(::GetDlgItem(window, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &answer);
}

} // namespace

// The simulated handset's window, asked for by the environment: it draws the
// handset, shows the ringer change, and its buttons are the handset's keys.
TEST_F(SkypeCallTest, HandsetWindowShowsTheRingerAndItsKeysReachSkype)
{
    ::SetEnvironmentVariableW(L"TELVANE_SIMHANDSET_WINDOW", L"1");
    auto p = startAttached();
    ::SetEnvironmentVariableW(L"TELVANE_SIMHANDSET_WINDOW", nullptr);
    HWND w = waitHandsetWindow();
    ASSERT_NE(w, nullptr) << "no handset window";
    ::SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // Painted: the keypad's buttons and the ringer disc, off.
    auto keypadDrawn = [](const Capture& c) { return c.colours(simhandset::kKeypadRect) > 2; };
    const Capture idle = waitCapture(
        w, [&](const Capture& c) { return keypadDrawn(c) && ringerFill(c) == simhandset::kRingerOffColour; });
    ASSERT_GT(idle.width, 0) << "no capture of the screen";
    idle.saveBmp("handset-window-idle.bmp");
    EXPECT_TRUE(keypadDrawn(idle)) << "the keypad is drawn";
    ASSERT_EQ(ringerFill(idle), simhandset::kRingerOffColour) << "the ringer is drawn, off";

    const std::uint64_t handsetFrom = handset().recordCount();
    ASSERT_TRUE(skype().incomingCall("7", "INCOMING_P2P"));
    ASSERT_TRUE(waitCommand(handsetFrom, 0x0011));
    const Capture ringing =
        waitCapture(w, [](const Capture& c) { return ringerFill(c) == simhandset::kRingerOnColour; });
    ringing.saveBmp("handset-window-ringing.bmp");
    EXPECT_EQ(ringerFill(ringing), simhandset::kRingerOnColour) << "the ring turns the ringer on";
    EXPECT_TRUE(ringing.differs(idle, simhandset::kRingerRect)) << "the ringer indicator changes";

    // YES answers; a digit goes into the call; the hook, lifted and put down, hangs up.
    std::uint64_t from = skype().recordCount();
    click(w, simhandset::kKeyButtonIdBase + 0x30);
    ASSERT_TRUE(skype().waitCommand("HOOK OFF", from));
    from = skype().recordCount();
    click(w, simhandset::kKeyButtonIdBase + 0x11);
    const auto dialled = withoutAttach(sentUntil(from, "BTN_RELEASED 5"));
    EXPECT_EQ(dialled, (std::vector<std::string>{"SET CALL 7 DTMF 5", "BTN_PRESSED 5", "BTN_RELEASED 5"}))
        << joined(dialled);

    from = skype().recordCount();
    const std::uint64_t hookFrom = handset().recordCount();
    click(w, simhandset::kHookButtonId);
    auto isKey = [](std::uint32_t scan) {
        return [scan](const Record& r) {
            return r.kind == static_cast<std::uint32_t>(RecordKind::DriverCommand) && r.c == scan &&
                   r.b == static_cast<std::uint32_t>(simhandset::CommandKind::Key);
        };
    };
    auto lifted = handset().waitRecord(hookFrom, isKey(0x00C0), kWaitMs);
    ASSERT_TRUE(lifted) << "the hook toggle lifts first";
    click(w, simhandset::kHookButtonId);
    EXPECT_TRUE(handset().waitRecord(lifted->index, isKey(0x0040), kWaitMs));
    EXPECT_TRUE(skype().waitCommand("HOOK ON", from));
    EXPECT_TRUE(p->running());
}
