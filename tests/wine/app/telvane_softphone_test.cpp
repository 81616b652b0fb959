// The window-driven softphones through the whole program: the softphone
// stand-in on one side, the simulated handset on the other.

#include "telvane_fixture.h"

#include <softphone_driver.h>

#include <platform/win/precise_clock.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace wine_tests;
using softphone_standin::describe;
using softphone_standin::Entry;
using softphone_standin::KeyEvent;
using softphone_standin::Softphone;
using softphone_standin::SoftphoneStandin;
using SRecord = softphone_standin::RecordKind;

namespace {

// Handset scan values (key-down; | 0x80 releases). The program exchanges codes
// 13 and 14, so the scan value of code 13 is YES.
constexpr std::uint16_t kYes = 0x30;
constexpr std::uint16_t kHook = 0x40;
constexpr std::uint16_t kRelease = 0x80;

std::uint16_t digitScan(char c)
{
    const std::string keys = "147*2580369#";
    const auto i = keys.find(c);
    return static_cast<std::uint16_t>((i / 4) << 4 | (i % 4));
}

// The poller's cycle. The poller runs below normal priority, and a busy machine
// can starve it for seconds (about 4 s seen; key routing allows for the same),
// so what it must notice is waited for over a few cycles. Which cycle noticed
// it is checked where that matters, not how soon on the wall clock.
constexpr double kCycleMs = 2000;
constexpr double kStarvedMs = 4000;
constexpr double kPollerWaitMs = 3 * kCycleMs + kStarvedMs;
// Records are stamped when the stand-in handles a message, which a loaded
// machine can delay; a pause measured between two records may look this much
// shorter than the pause the sender kept. Still far below every pause checked.
constexpr double kDeliveryMs = 60;

struct Row {
    Softphone softphone;
    std::int32_t index;
    const wchar_t* running;
    const wchar_t* searching;
};

const Row kRows[] = {
    {Softphone::Net2Phone, 1, L"Net2Phone is running", L"Searching For Net2Phone"},
    {Softphone::MsnMessenger, 2, L"MSN Messenger is running", L"Searching For MSN Messenger"},
    {Softphone::SjPhone, 3, L"SJ Phone is running", L"Searching For SJ Phone"},
    {Softphone::XLite, 4, L"X-Lite is running", L"Searching For X-Lite"},
    {Softphone::EyeBeam, 5, L"eyeBeam is running", L"Searching For eyeBeam"},
};

const Row& rowOf(Softphone s)
{
    for (const auto& r : kRows) {
        if (r.softphone == s)
            return r;
    }
    return kRows[0];
}

// Shift and Ctrl as sent: the hook may report them as their left-hand keys.
KeyEvent sent(KeyEvent k)
{
    if (k.vk == VK_LSHIFT || k.vk == VK_RSHIFT)
        k.vk = VK_SHIFT;
    if (k.vk == VK_LCONTROL || k.vk == VK_RCONTROL)
        k.vk = VK_CONTROL;
    return k;
}

std::string show(const std::vector<KeyEvent>& keys)
{
    std::string s;
    char one[32];
    for (const auto& k : keys) {
        std::snprintf(one, sizeof one, " (%02x,%02x,%s)", k.vk, k.scan, k.up ? "up" : "down");
        s += one;
    }
    return s;
}

constexpr KeyEvent down(std::uint8_t vk, std::uint8_t scan) { return {vk, scan, false}; }
constexpr KeyEvent up(std::uint8_t vk, std::uint8_t scan) { return {vk, scan, true}; }

class SoftphoneTest : public TelvaneFixture {
protected:
    // The stand-in under its rules' name, then the program with the softphone
    // restored from the registry and the handset plugged in.
    void startWith(Softphone softphone, const std::wstring& exeName = L"")
    {
        row_ = &rowOf(softphone);
        storeSelection(static_cast<DWORD>(row_->index));
        standin_ = SoftphoneStandin::launch(softphone, exeName);
        ASSERT_TRUE(standin_);
        program_ = start(true);
        ASSERT_TRUE(program_);
        ASSERT_TRUE(waitStatus(row_->running, kPollerWaitMs)) << narrow(program_->statusText());
    }

    void TearDown() override
    {
        program_.reset();
        standin_.reset();
        deleteStoredSelection();
    }

    bool waitStatus(const std::wstring& text, double timeoutMs)
    {
        const double deadline = nowMs() + timeoutMs;
        while (program_->statusText() != text) {
            if (nowMs() >= deadline)
                return false;
            ::Sleep(10);
        }
        return true;
    }

    // Every status text shown until `text` (included), or until the timeout.
    std::vector<std::wstring> statusesUntil(const std::wstring& text, double timeoutMs)
    {
        const double deadline = nowMs() + timeoutMs;
        std::vector<std::wstring> seen;
        for (;;) {
            const std::wstring now = program_->statusText();
            if (seen.empty() || seen.back() != now)
                seen.push_back(now);
            if (now == text || nowMs() >= deadline)
                return seen;
            ::Sleep(10);
        }
    }

    static std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

    static std::string narrow(const std::vector<std::wstring>& texts)
    {
        std::string s;
        for (const auto& t : texts)
            s += " \"" + narrow(t) + "\"";
        return s;
    }

    void tap(std::uint16_t scan)
    {
        key(scan);
        key(scan | kRelease);
    }

    // The injected keys from `from` on, once `count` of them have arrived.
    std::vector<KeyEvent> waitKeys(std::uint64_t from, size_t count, DWORD timeoutMs = kWaitMs)
    {
        const double deadline = nowMs() + timeoutMs;
        std::vector<KeyEvent> keys;
        for (;;) {
            keys = standin().keys(from);
            if (keys.size() >= count || nowMs() >= deadline)
                break;
            ::Sleep(5);
        }
        for (auto& k : keys)
            k = sent(k);
        return keys;
    }

    // Button messages from `from` on, once `count` of them have arrived.
    std::vector<Entry> waitButtons(std::uint64_t from, size_t count, DWORD timeoutMs = kWaitMs)
    {
        const double deadline = nowMs() + timeoutMs;
        std::vector<Entry> buttons;
        for (;;) {
            buttons.clear();
            for (auto& e : standin().records(from)) {
                if (e.is(SRecord::Button))
                    buttons.push_back(std::move(e));
            }
            if (buttons.size() >= count || nowMs() >= deadline)
                return buttons;
            ::Sleep(5);
        }
    }

    static std::vector<std::pair<int, UINT>> messages(const std::vector<Entry>& buttons)
    {
        std::vector<std::pair<int, UINT>> out;
        for (const auto& e : buttons)
            out.emplace_back(static_cast<int>(e.result), static_cast<UINT>(e.value));
        return out;
    }

    std::optional<Entry> waitShown(std::uint64_t from, HWND window, bool shown, DWORD timeoutMs = kWaitMs)
    {
        return standin().waitRecord(
            from, [&](const Entry& e) { return e.is(SRecord::Show) && e.window == window && (e.value != 0) == shown; },
            timeoutMs);
    }

    // Closes the incoming-call window; the stand-in's record of its end, whose
    // time is when the poller could first miss it.
    std::optional<Entry> closeIncoming(HWND incoming)
    {
        const std::uint64_t from = standin().recordCount();
        if (!standin().closeIncoming())
            return std::nullopt;
        return standin().waitRecord(from, [&](const Entry& e) { return e.is(SRecord::Destroyed) && e.window == incoming; });
    }

    // The poller's ringing pattern and ringer, taken in this order from `from` on.
    void expectRingStarted(std::uint64_t from)
    {
        EXPECT_EQ(commandsUntil(from, 0x0011), (std::vector<std::uint32_t>{0x0023, 0x0011}));
    }

    // Every command the controller took from `from` on, the ACK worker's left out.
    std::vector<std::uint32_t> commandsSince(std::uint64_t from)
    {
        std::vector<std::uint32_t> values;
        for (const auto& r : handset().records(from)) {
            if (r.record.kind == static_cast<std::uint32_t>(RecordKind::CommandTaken) && r.record.a != 0x0200)
                values.push_back(r.record.a);
        }
        return values;
    }

    void typeDigitsAndHangUpWithCtrlH(Softphone s);

    SoftphoneStandin& standin() { return *standin_; }
    TelvaneProcess& program() { return *program_; }

    const Row* row_ = nullptr;
    std::unique_ptr<SoftphoneStandin> standin_;
    std::unique_ptr<TelvaneProcess> program_;
};

using Pair = std::pair<int, UINT>;

} // namespace

TEST_F(SoftphoneTest, EachSoftphoneIsFoundAndLostWithItsStatusTexts)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(narrow(row.running));
        storeSelection(static_cast<DWORD>(row.index));
        standin_ = SoftphoneStandin::launch(row.softphone);
        ASSERT_TRUE(standin_);
        program_ = start();
        ASSERT_TRUE(program_);
        // Restored from the registry, it is found by the poller's first cycle,
        // which runs as the window comes up: the status goes from the window's
        // own "Searching For Skype" straight to the running text, never through
        // the poller's searching text (which a later cycle would show first).
        std::vector<std::wstring> seen = statusesUntil(row.running, kPollerWaitMs);
        const auto skype = std::find(seen.rbegin(), seen.rend(), L"Searching For Skype");
        seen.erase(seen.begin(), skype.base());
        EXPECT_EQ(seen, std::vector<std::wstring>{row.running}) << narrow(seen);
        ASSERT_TRUE(standin_->end());
        EXPECT_TRUE(waitStatus(row.searching, kPollerWaitMs)) << narrow(program_->statusText());
        program_.reset();
        standin_.reset();
    }
}

TEST_F(SoftphoneTest, ImageNameRulesIgnoreAProgramOfAnotherName)
{
    for (const Softphone s : {Softphone::SjPhone, Softphone::XLite, Softphone::EyeBeam}) {
        const Row& row = rowOf(s);
        SCOPED_TRACE(narrow(row.running));
        storeSelection(static_cast<DWORD>(row.index));
        standin_ = SoftphoneStandin::launch(s, L"softphone.exe");
        ASSERT_TRUE(standin_);
        program_ = start();
        ASSERT_TRUE(waitStatus(row.searching, kPollerWaitMs)) << narrow(program_->statusText());
        // Another full cycle later it is still not found.
        platform::win::sleepPreciseMs(static_cast<std::uint32_t>(kCycleMs + 500));
        EXPECT_EQ(program_->statusText(), row.searching);
        program_.reset();
        standin_.reset();
    }
}

TEST_F(SoftphoneTest, Net2PhoneDigitsClickTheirKeypadButtons)
{
    ASSERT_NO_FATAL_FAILURE(startWith(Softphone::Net2Phone));
    const struct {
        char digit;
        int id;
    } digits[] = {{'1', 1007}, {'5', 1011}, {'9', 1015}, {'*', 1017}, {'0', 1018}, {'#', 1021}};
    std::vector<Pair> expected;
    const std::uint64_t from = standin().recordCount();
    for (const auto& d : digits) {
        tap(digitScan(d.digit));
        expected.push_back({d.id, WM_LBUTTONDOWN});
        expected.push_back({d.id, WM_LBUTTONUP});
    }
    // Key-ups click nothing: exactly one click per digit.
    EXPECT_EQ(messages(waitButtons(from, expected.size())), expected);
    ::Sleep(300);
    EXPECT_EQ(messages(waitButtons(from, expected.size())), expected);

    // YES with no call up dials.
    const std::uint64_t dial = standin().recordCount();
    tap(kYes);
    EXPECT_EQ(messages(waitButtons(dial, 2)), (std::vector<Pair>{{1337, WM_LBUTTONDOWN}, {1337, WM_LBUTTONUP}}));
}

TEST_F(SoftphoneTest, Net2PhoneRingsWhileItsCallWindowIsOpenAndYesAnswers)
{
    ASSERT_NO_FATAL_FAILURE(startWith(Softphone::Net2Phone));
    std::uint64_t handsetFrom = handset().recordCount();
    HWND incoming = standin().openIncoming();
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(waitCommand(handsetFrom, 0x0011, static_cast<DWORD>(kPollerWaitMs))) << "the poller rings";
    expectRingStarted(handsetFrom);

    // YES: the ringer off, the call window to the front, 400 ms, three downs, 200 ms, three ups.
    const std::uint64_t answer = standin().recordCount();
    handsetFrom = handset().recordCount();
    tap(kYes);
    const auto buttons = waitButtons(answer, 6);
    ASSERT_EQ(messages(buttons), (std::vector<Pair>{{1, WM_LBUTTONDOWN},
                                                    {1, WM_LBUTTONDOWN},
                                                    {1, WM_LBUTTONDOWN},
                                                    {1, WM_LBUTTONUP},
                                                    {1, WM_LBUTTONUP},
                                                    {1, WM_LBUTTONUP}}));
    const auto off = waitCommand(handsetFrom, 0x0010);
    ASSERT_TRUE(off);
    EXPECT_LT(handset().ticksToMs(off->record.ticks), buttons[0].ms) << "the ringer stops first";
    const auto raised = standin().waitRecord(
        answer, [&](const Entry& e) { return e.is(SRecord::Activate) && e.window == incoming && e.value != WA_INACTIVE; });
    ASSERT_TRUE(raised) << "the call window came to the front";
    EXPECT_GE(buttons[0].ms - raised->ms, 400 - kDeliveryMs);
    EXPECT_GE(buttons[3].ms - buttons[2].ms, 200 - kDeliveryMs);
    // The 200 ms pause separates the downs from the ups and none falls among the
    // downs: stated against that pause, so that a slow delivery does not count.
    EXPECT_LT(buttons[2].ms - buttons[0].ms, buttons[3].ms - buttons[2].ms) << "a pause between the downs";

    // The call window stays open: the poller keeps the ringer as it is, without
    // further calls, until the window closes; then off within a cycle.
    handsetFrom = handset().recordCount();
    platform::win::sleepPreciseMs(static_cast<std::uint32_t>(kCycleMs + 500));
    EXPECT_EQ(commandsSince(handsetFrom), std::vector<std::uint32_t>{}) << "no ringer command while the window stays";
    handsetFrom = handset().recordCount();
    const auto closed = closeIncoming(incoming);
    ASSERT_TRUE(closed);
    const auto stopped = waitCommand(handsetFrom, 0x0010, static_cast<DWORD>(kPollerWaitMs));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(commandsUntil(handsetFrom, 0x0010), (std::vector<std::uint32_t>{0x0021, 0x0010}));
    EXPECT_LT(handset().ticksToMs(stopped->record.ticks) - closed->ms, kCycleMs + kStarvedMs);
}

TEST_F(SoftphoneTest, Net2PhoneRingerStopsWithinACycleOfTheCallWindowClosing)
{
    ASSERT_NO_FATAL_FAILURE(startWith(Softphone::Net2Phone));
    std::uint64_t handsetFrom = handset().recordCount();
    HWND incoming = standin().openIncoming();
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(waitCommand(handsetFrom, 0x0011, static_cast<DWORD>(kPollerWaitMs)));
    // Rings on for as long as the window shows.
    platform::win::sleepPreciseMs(static_cast<std::uint32_t>(kCycleMs + 500));
    EXPECT_EQ(handset().state().ringer, 1u);
    handsetFrom = handset().recordCount();
    const auto closed = closeIncoming(incoming);
    ASSERT_TRUE(closed);
    const auto stopped = waitCommand(handsetFrom, 0x0010, static_cast<DWORD>(kPollerWaitMs));
    ASSERT_TRUE(stopped);
    EXPECT_LT(handset().ticksToMs(stopped->record.ticks) - closed->ms, kCycleMs + kStarvedMs);
    EXPECT_EQ(handset().state().ringer, 0u);
}

TEST_F(SoftphoneTest, SjPhoneDialsAnswersOnTheHookDialsDigitsAndHangsUp)
{
    using softphone_standin::kSjButtonBaseId;
    ASSERT_NO_FATAL_FAILURE(startWith(Softphone::SjPhone));
    HWND main = standin().mainWindow();
    const int dial = kSjButtonBaseId + 12;
    const int hangUp = kSjButtonBaseId + 13;

    // YES while nothing rings: "&Dial" gets two downs and two ups.
    std::uint64_t from = standin().recordCount();
    tap(kYes);
    EXPECT_EQ(messages(waitButtons(from, 4)), (std::vector<Pair>{{dial, WM_LBUTTONDOWN},
                                                                 {dial, WM_LBUTTONDOWN},
                                                                 {dial, WM_LBUTTONUP},
                                                                 {dial, WM_LBUTTONUP}}));

    // A call comes in: the poller rings; lifting the handset answers it.
    std::uint64_t handsetFrom = handset().recordCount();
    HWND incoming = standin().openIncoming();
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(waitCommand(handsetFrom, 0x0011, static_cast<DWORD>(kPollerWaitMs))) << "the poller rings";
    expectRingStarted(handsetFrom);
    from = standin().recordCount();
    key(kHook | kRelease);
    const auto accept = waitButtons(from, 6);
    ASSERT_EQ(messages(accept), (std::vector<Pair>{{1, WM_LBUTTONDOWN},
                                                   {1, WM_LBUTTONDOWN},
                                                   {1, WM_LBUTTONDOWN},
                                                   {1, WM_LBUTTONUP},
                                                   {1, WM_LBUTTONUP},
                                                   {1, WM_LBUTTONUP}}));
    const auto raised = standin().waitRecord(
        from, [&](const Entry& e) { return e.is(SRecord::Activate) && e.window == incoming && e.value != WA_INACTIVE; });
    ASSERT_TRUE(raised) << "the call window came to the front";
    EXPECT_GE(accept[0].ms - raised->ms, 500 - kDeliveryMs);
    const auto enter = standin().waitRecord(from, [](const Entry& e) {
        return e.is(SRecord::Key) && e.value == VK_RETURN && e.result == 0x1C && !e.keyUp();
    });
    ASSERT_TRUE(enter) << "an Enter press before the clicks";
    EXPECT_LT(enter->ms, accept[0].ms);
    ASSERT_TRUE(standin().closeIncoming());

    // A digit: 0x036E (1, 1) at the main window, then one double click, nothing else.
    from = standin().recordCount();
    tap(digitScan('5'));
    tap(digitScan('#'));
    const auto digits = waitButtons(from, 2);
    EXPECT_EQ(messages(digits),
              (std::vector<Pair>{{kSjButtonBaseId + 4, WM_LBUTTONDBLCLK}, {kSjButtonBaseId + 11, WM_LBUTTONDBLCLK}}));
    std::vector<std::string> activations;
    for (const auto& e : standin().records(from)) {
        if (e.is(SRecord::Message))
            activations.push_back((e.window == main ? "main " : "other ") + std::to_string(e.value) + "," +
                                  std::to_string(e.result));
    }
    EXPECT_EQ(activations, (std::vector<std::string>{"main 1,1", "main 1,1"}));
    ASSERT_EQ(digits.size(), 2u);

    // Putting the handset down: "&Hangup" three downs and three ups, the window hidden.
    from = standin().recordCount();
    key(kHook);
    const auto hangUpClicks = waitButtons(from, 6);
    EXPECT_EQ(messages(hangUpClicks), (std::vector<Pair>{{hangUp, WM_LBUTTONDOWN},
                                                         {hangUp, WM_LBUTTONDOWN},
                                                         {hangUp, WM_LBUTTONDOWN},
                                                         {hangUp, WM_LBUTTONUP},
                                                         {hangUp, WM_LBUTTONUP},
                                                         {hangUp, WM_LBUTTONUP}}));
    // The window is hidden first, raised, and hidden again after the clicks; the
    // last hide is posted, so it is waited for.
    ASSERT_EQ(hangUpClicks.size(), 6u);
    EXPECT_TRUE(waitShown(hangUpClicks.back().index + 1, main, false));
    EXPECT_FALSE(::IsWindowVisible(main));
}

// X-Lite and eyeBeam: digits, star and '#' typed into the focused EDIT, Ctrl+H
// on hang-up, an Enter on lifting the handset. Each passes or skips on its own.
void SoftphoneTest::typeDigitsAndHangUpWithCtrlH(Softphone s)
{
    const bool xLite = s == Softphone::XLite;
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    HWND main = standin().mainWindow();

    // Digits, star and '#' typed into the focused EDIT; a visible window is
    // raised without an Enter.
    // Under Wine 8 the program's SetForegroundWindow does not take the
    // foreground from its own hidden main window (its tray window ends up in
    // front), so the softphone takes it itself first, as the user's click
    // into it would; the program's raise then leaves it there.
    if (!standin().run("focus"))
        GTEST_SKIP() << "Wine did not give the stand-in's window the foreground";
    std::uint64_t from = standin().recordCount();
    tap(digitScan('1'));
    waitKeys(from, 2);
    const auto seenBy = standin().records(from);
    for (const auto& e : seenBy) {
        if (e.is(SRecord::Key) && e.window != main)
            GTEST_SKIP() << "the keys went to another window than the stand-in's: " << describe(e);
    }
    tap(digitScan('4'));
    tap(digitScan('*'));
    tap(digitScan('#'));
    const UINT hashScan = ::MapVirtualKeyA(0x23, 0);
    const SHORT hash = ::VkKeyScanA('#');
    std::vector<KeyEvent> expected = {down('1', 0x9E), up('1', 0x9E), down('4', 0x9E), up('4', 0x9E),
                                      down(VK_MULTIPLY, 0x9E), up(VK_MULTIPLY, 0x9E)};
    if (hash & 0xFF00)
        expected.push_back(down(VK_SHIFT, 0x01));
    expected.push_back(down(static_cast<std::uint8_t>(hash & 0xFF), static_cast<std::uint8_t>(hashScan)));
    expected.push_back(up(static_cast<std::uint8_t>(hash & 0xFF), static_cast<std::uint8_t>(hashScan)));
    if (hash & 0xFF00)
        expected.push_back(up(VK_SHIFT, 0x01));
    const auto typed = waitKeys(from, expected.size());
    EXPECT_EQ(typed, expected) << show(typed);
    ASSERT_TRUE(standin().waitRecord(from, [](const Entry& e) { return e.is(SRecord::EditText) && e.value == '#'; }));
    EXPECT_EQ(standin().editText(), "14*#");

    // Putting the handset down: Ctrl+H; X-Lite hides 200 ms later.
    from = standin().recordCount();
    key(kHook);
    const auto hangUp = waitKeys(from, 4);
    const UINT h = static_cast<UINT>(::VkKeyScanA('H') & 0xFF);
    EXPECT_EQ(hangUp, (std::vector<KeyEvent>{down(VK_CONTROL, 0x9D), down(static_cast<std::uint8_t>(h), 0x9E),
                                            up(static_cast<std::uint8_t>(h), 0x9E), up(VK_CONTROL, 0x9D)}))
        << show(hangUp);
    if (xLite) {
        const auto hidden = waitShown(from, main, false);
        ASSERT_TRUE(hidden);
        const auto ctrlUp = standin().waitRecord(from, [](const Entry& e) {
            return e.is(SRecord::Key) && e.keyUp() && (e.value == VK_CONTROL || e.value == VK_LCONTROL);
        });
        ASSERT_TRUE(ctrlUp);
        EXPECT_GE(hidden->ms - ctrlUp->ms, 200 - kDeliveryMs);
    } else {
        platform::win::sleepPreciseMs(400);
        EXPECT_TRUE(::IsWindowVisible(main)) << "eyeBeam stays";
    }

    // Lifting it: an Enter tap; the hidden X-Lite is raised twice and gets an Enter press first.
    from = standin().recordCount();
    key(kHook | kRelease);
    std::vector<KeyEvent> lift = {down(VK_RETURN, 0x1C), up(VK_RETURN, 0x1C)};
    if (xLite)
        lift.insert(lift.begin(), down(VK_RETURN, 0x1C));
    const auto lifted = waitKeys(from, lift.size());
    EXPECT_EQ(lifted, lift) << show(lifted);
    EXPECT_TRUE(::IsWindowVisible(main));
}

TEST_F(SoftphoneTest, XLiteTypesDigitsAndHangsUpWithCtrlH) { typeDigitsAndHangUpWithCtrlH(Softphone::XLite); }

TEST_F(SoftphoneTest, EyeBeamTypesDigitsAndHangsUpWithCtrlH) { typeDigitsAndHangUpWithCtrlH(Softphone::EyeBeam); }

TEST_F(SoftphoneTest, MsnMessengerAnswersWithRightAltAAndYesIsAnEnterPress)
{
    ASSERT_NO_FATAL_FAILURE(startWith(Softphone::MsnMessenger));
    std::uint64_t from = standin().recordCount();
    const std::uint64_t handsetFrom = handset().recordCount();
    key(kHook | kRelease);
    const std::uint8_t a = static_cast<std::uint8_t>(::VkKeyScanA('A') & 0xFF);
    const std::vector<KeyEvent> expected = {down(VK_RMENU, 0x9D), down(a, 0x9E), up(a, 0x9E), down(a, 0x9E),
                                            up(a, 0x9E),          down(a, 0x9E), up(a, 0x9E), up(VK_RMENU, 0x9D)};
    const auto answer = waitKeys(from, expected.size());
    EXPECT_EQ(answer, expected) << show(answer);
    // Raised, 200 ms, then 300 ms before the chord.
    const auto lifted = handset().waitRecord(
        handsetFrom, [](const Record& r) { return r.kind == static_cast<std::uint32_t>(RecordKind::Notify); }, kWaitMs);
    const auto alt = standin().waitRecord(from, [](const Entry& e) { return e.is(SRecord::Key) && e.value == VK_RMENU; });
    ASSERT_TRUE(lifted && alt);
    EXPECT_GE(alt->ms - handset().ticksToMs(lifted->record.ticks), 500 - kDeliveryMs);

    from = standin().recordCount();
    tap(kYes);
    const auto yes = waitKeys(from, 1);
    ::Sleep(300);
    EXPECT_EQ(waitKeys(from, 1), (std::vector<KeyEvent>{down(VK_RETURN, 0x1C)}));
    EXPECT_EQ(yes.size(), 1u);
}

// A softphone whose window thread stops answering must not stop the program:
// every send to it is bounded, its hide is queued, and keys pressed meanwhile
// are handled. Once it answers again it is driven as before.
TEST_F(SoftphoneTest, AHungSoftphoneDoesNotStopTheKeys)
{
    using softphone_standin::kSjButtonBaseId;
    ASSERT_NO_FATAL_FAILURE(startWith(Softphone::SjPhone));
    HWND main = standin().mainWindow();
    const int dial = kSjButtonBaseId + 12;
    constexpr DWORD kHangMs = 15000;

    const auto hang = standin().hang(kHangMs);
    ASSERT_TRUE(hang);
    // Handset down: "&Hangup" clicks that time out (until the platform takes
    // the window for hung, after 5 s) and the hide.
    key(kHook);
    // YES meanwhile: the main window gives its ringer-off command before it
    // turns to SJ Phone, and it must do so while SJ Phone still hangs.
    const std::uint64_t handsetFrom = handset().recordCount();
    tap(kYes);
    const auto yesOff = waitCommand(handsetFrom, 0x0010, kHangMs);
    ASSERT_TRUE(yesOff) << "YES was not handled";
    EXPECT_LT(handset().ticksToMs(yesOff->record.ticks), hang->beganMs + kHangMs)
        << "YES waited for the hung softphone";

    ASSERT_TRUE(standin().waitHangEnd(*hang, kHangMs + kWaitMs));
    EXPECT_TRUE(waitShown(hang->from, main, false)) << "the queued hide was lost";
    // What was queued for the stand-in during the hang is taken before this send returns.
    DWORD_PTR result = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &result));

    // A later YES drives SJ Phone as before.
    const std::uint64_t from = standin().recordCount();
    tap(kYes);
    EXPECT_EQ(messages(waitButtons(from, 4)), (std::vector<Pair>{{dial, WM_LBUTTONDOWN},
                                                                 {dial, WM_LBUTTONDOWN},
                                                                 {dial, WM_LBUTTONUP},
                                                                 {dial, WM_LBUTTONUP}}));
}
