// The softphone stand-in presents each softphone's windows as another program
// sees them, and records what reaches them; the end-to-end tests rely on both.

#include <softphone_driver.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <string>
#include <vector>

using namespace softphone_standin;

namespace {

// Reads up to 255 characters; the buffer starts zeroed, so a failed read gives an empty string.
std::string title(HWND h)
{
    char text[256] = {};
    ::GetWindowTextA(h, text, sizeof text);
    return text;
}

// Class name through a 100-character buffer, empty on failure.
std::string className(HWND h)
{
    char text[100] = {};
    ::GetClassNameA(h, text, sizeof text);
    return text;
}

// Finds the process that owns the window and returns the base name of its first module. Returns
// empty if the process cannot be opened, and also when module enumeration fails.
std::string imageName(HWND h)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    // Module enumeration needs both query and memory-read rights on the process.
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process)
        return {};
    HMODULE module = nullptr;
    DWORD needed = 0;
    char name[MAX_PATH] = {};
    // There is room for one module only, so just the first entry is filled, and its base name is
    // what is returned.
    if (::EnumProcessModules(process, &module, sizeof module, &needed))
        ::GetModuleBaseNameA(process, module, name, sizeof name);
    ::CloseHandle(process);
    return name;
}

// State passed to the EnumWindows callback through its LPARAM: the title to match and the windows
// found so far.
struct Search {
    std::string text;
    std::vector<HWND> found;
};

// Collects every top-level window whose title matches exactly. Returning TRUE keeps the
// enumeration going over all windows.
BOOL CALLBACK collectTitled(HWND h, LPARAM p)
{
    auto* s = reinterpret_cast<Search*>(p);
    if (title(h) == s->text)
        s->found.push_back(h);
    return TRUE;
}

// Top-level windows with that exact title, as an enumeration sees them.
std::vector<HWND> topLevel(const std::string& text)
{
    Search search{text, {}};
    ::EnumWindows(collectTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Copies each wide character into a char, which leaves plain ASCII names unchanged.
std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

} // namespace

TEST(SoftphoneStandin, PresentsEachSoftphonesWindows)
{
    struct Row {
        Softphone softphone;
        const char* title;
        const char* incomingTitle; // null: none
    };
    // A row with a null incoming title expects openIncoming to fail.
    const Row rows[] = {
        {Softphone::Net2Phone, "Net2Phone CommCenter", "Incoming Call"},
        {Softphone::MsnMessenger, "MSN Messenger", nullptr},
        {Softphone::SjPhone, "SJphone", "SJphone - Incoming Call"},
        {Softphone::BlueTalk, "BlueTalk", "BlueTalk - Incoming Call"},
        {Softphone::XLite, "X-Lite", nullptr},
        {Softphone::EyeBeam, "eyeBeam", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(kindName(row.softphone));
        auto standin = SoftphoneStandin::launch(row.softphone);
        ASSERT_TRUE(standin);
        // Exactly one match also proves that no other window in the session carries the same
        // title.
        const auto mains = topLevel(row.title);
        ASSERT_EQ(mains.size(), 1u);
        EXPECT_EQ(mains[0], standin->mainWindow());
        EXPECT_EQ(className(mains[0]), "#32770");
        EXPECT_EQ(imageName(mains[0]), narrow(standin->exeName()));
        EXPECT_TRUE(standin->edit());
        if (row.incomingTitle) {
            EXPECT_TRUE(topLevel(row.incomingTitle).empty());
            HWND incoming = standin->openIncoming();
            ASSERT_TRUE(incoming);
            EXPECT_EQ(topLevel(row.incomingTitle), std::vector<HWND>{incoming});
            EXPECT_EQ(className(incoming), "#32770");
            // The Accept button is dialog item 1 of the incoming window.
            HWND accept = ::GetDlgItem(incoming, 1);
            EXPECT_EQ(title(accept), "Accept");
            ASSERT_TRUE(standin->closeIncoming());
            EXPECT_TRUE(topLevel(row.incomingTitle).empty());
        } else {
            EXPECT_FALSE(standin->openIncoming());
        }
    }
}

TEST(SoftphoneStandin, RunsUnderTheNameItIsGiven)
{
    auto standin = SoftphoneStandin::launch(Softphone::SjPhone, L"softphone.exe");
    ASSERT_TRUE(standin);
    EXPECT_EQ(imageName(standin->mainWindow()), "softphone.exe");
}

TEST(SoftphoneStandin, Net2PhoneControlsHaveTheirIdentifiers)
{
    auto standin = SoftphoneStandin::launch(Softphone::Net2Phone);
    ASSERT_TRUE(standin);
    const struct {
        int id;
        const char* caption;
    } controls[] = {{1007, "1"}, {1008, "2"}, {1009, "3"}, {1010, "4"},     {1011, "5"},       {1012, "6"},
                    {1013, "7"}, {1014, "8"}, {1015, "9"}, {1017, "*"},     {1018, "0"},       {1021, "#"},
                    {1337, "Dial"}, {1355, "Hang Up"}};
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        HWND h = standin->control(c.id);
        ASSERT_TRUE(h);
        EXPECT_EQ(title(h), c.caption);
        EXPECT_EQ(className(h), "Button");
    }
    // Control 1336 is the number field, an Edit control.
    EXPECT_EQ(className(standin->control(1336)), "Edit");
    // The Hang Up button starts hidden; the "hangup visible" command makes it visible.
    EXPECT_FALSE(::IsWindowVisible(standin->control(1355)));
    ASSERT_TRUE(standin->run("hangup visible"));
    EXPECT_TRUE(::IsWindowVisible(standin->control(1355)));

    // The incoming-call window rings only with both its Accept button and its label.
    HWND incoming = standin->openIncoming();
    ASSERT_TRUE(incoming);
    // The incoming window's label is item 1420 with this exact text.
    EXPECT_EQ(title(::GetDlgItem(incoming, 1420)), "Net2Phone incoming call");
    ASSERT_TRUE(standin->closeIncoming());
    // The "nolabel" variant opens an incoming window without item 1420 but still with Accept as
    // item 1.
    incoming = standin->openIncoming("nolabel");
    ASSERT_TRUE(incoming);
    EXPECT_FALSE(::GetDlgItem(incoming, 1420));
    EXPECT_TRUE(::GetDlgItem(incoming, 1));
}

TEST(SoftphoneStandin, SjPhoneButtonsHaveTheirCaptions)
{
    auto standin = SoftphoneStandin::launch(Softphone::SjPhone);
    ASSERT_TRUE(standin);
    for (const char* caption : {"&1", "&2", "&3", "&4", "&5", "&6", "&7", "&8", "&9", "&*", "&0", "&#", "&Dial",
                                "&Hangup"}) {
        SCOPED_TRACE(caption);
        // Captions include the & mnemonic marker, and button() must find each one exactly as
        // written.
        EXPECT_TRUE(standin->button(caption));
    }
}

TEST(SoftphoneStandin, RecordsButtonMessagesShowHideAndTexts)
{
    auto standin = SoftphoneStandin::launch(Softphone::SjPhone);
    ASSERT_TRUE(standin);
    HWND main = standin->mainWindow();
    HWND five = standin->button("&5");
    // Taking the record count first means records(from) holds only what this test caused.
    const std::uint64_t from = standin->recordCount();
    ::SendMessageA(main, 0x036E, 1, 1);
    ::SendMessageA(five, WM_LBUTTONDBLCLK, 0, 0);
    ::SendMessageA(five, WM_LBUTTONDOWN, 0, 0);
    ::SendMessageA(five, WM_LBUTTONUP, 0, 0);
    ::ShowWindow(main, SW_HIDE);
    ::ShowWindow(main, SW_SHOW);
    ::SendMessageA(standin->edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("12"));

    // Turns each record kind into a short string. Show records are kept only for the main window,
    // so show events on other windows do not disturb the order.
    std::vector<std::string> seen;
    for (const auto& e : standin->records(from)) {
        if (e.is(RecordKind::Message))
            seen.push_back("message " + std::to_string(e.value) + "," + std::to_string(e.result));
        else if (e.is(RecordKind::Button))
            seen.push_back("button " + std::to_string(e.value) + " " + e.text);
        else if (e.is(RecordKind::Show) && e.window == main)
            seen.push_back(e.value ? "shown" : "hidden");
        else if (e.is(RecordKind::SetText))
            seen.push_back("text " + e.text);
    }
    // Button records carry the message number in decimal: WM_LBUTTONDBLCLK is 0x203 = 515,
    // WM_LBUTTONDOWN is 513 and WM_LBUTTONUP is 514, in the order they were sent.
    const std::vector<std::string> expected = {"message 1,1", "button 515 &5", "button 513 &5", "button 514 &5",
                                               "hidden",      "shown",         "text 12"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(standin->editText(), "12");
    // Button ids run from kSjButtonBaseId in caption order starting with &1, so &5 is base + 4.
    EXPECT_EQ(standin->buttonMessages(from),
              (std::vector<std::pair<int, UINT>>{{kSjButtonBaseId + 4, WM_LBUTTONDBLCLK},
                                                 {kSjButtonBaseId + 4, WM_LBUTTONDOWN},
                                                 {kSjButtonBaseId + 4, WM_LBUTTONUP}}));
}

TEST(SoftphoneStandin, RecordsSynthesisedKeysAndTheTypedText)
{
    auto standin = SoftphoneStandin::launch(Softphone::XLite);
    ASSERT_TRUE(standin);
    if (!standin->run("focus"))
        GTEST_SKIP() << "Wine did not give the stand-in's window the foreground";
    const std::uint64_t from = standin->recordCount();
    ::keybd_event('7', 0x9E, 0, 0);
    ::keybd_event('7', 0x9E, KEYEVENTF_KEYUP, 0);
    ::keybd_event(VK_MULTIPLY, 0x9E, 0, 0);
    ::keybd_event(VK_MULTIPLY, 0x9E, KEYEVENTF_KEYUP, 0);
    // Waits for the edit-text record of '*', the last key typed, before reading keys; otherwise
    // the earlier key records might not all be there yet.
    ASSERT_TRUE(standin->waitRecord(from, [](const Entry& e) { return e.is(RecordKind::EditText) && e.value == '*'; }));
    // Each key appears as a down and up pair, in order, with the scan code given to keybd_event.
    EXPECT_EQ(standin->keys(from), (std::vector<KeyEvent>{{'7', 0x9E, false},
                                                          {'7', 0x9E, true},
                                                          {VK_MULTIPLY, 0x9E, false},
                                                          {VK_MULTIPLY, 0x9E, true}}));
    // The edit received both characters: VK_MULTIPLY is typed as '*' after the 7.
    EXPECT_EQ(standin->editText(), "7*");
    for (const auto& e : standin->records(from)) {
        if (e.is(RecordKind::Key)) {
            EXPECT_EQ(e.window, standin->mainWindow()) << describe(e);
        }
    }
}
