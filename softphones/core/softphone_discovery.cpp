#include <softphones/core/softphone_discovery.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace softphones {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool beginsWith(std::string_view text, std::string_view part) { return text.find(part) == 0; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

constexpr std::int32_t kSkype = 0;
constexpr std::int32_t kNet2Phone = 1;
constexpr std::int32_t kMsnMessenger = 2;
constexpr std::int32_t kSjPhone = 3;
constexpr std::int32_t kXLite = 4;
constexpr std::int32_t kEyeBeam = 5;

template <typename Routine>
void forEachDescendant(WindowSystem& w, SoftphoneWindowState& s, Window parent, Routine routine)
{
    for (Window child : w.descendants(parent))
        routine(w, s, child);
}

// A window whose state change cannot get the mutex in time is skipped for this
// cycle: the state never changes without it, and the next cycle looks again.
template <typename Change>
void locked(Discovery& d, Change change)
{
    if (auto s = d.state.lock(kScanWindowWaitMs))
        change(*s);
}

void discoverNet2Phone(Discovery& d, Window window, const std::string& title)
{
    if (contains(title, "Net2Phone CommCenter")) {
        locked(d, [&](SoftphoneWindowState& s) {
            s.targetWindow = window;
            s.net2PhoneRunning = true;
            forEachDescendant(d.windows, s, window, collectNet2PhoneControls);
        });
    }
    if (contains(title, "Incoming Call")) {
        locked(d, [&](SoftphoneWindowState& s) {
            s.acceptSeen = false;
            s.brandLabelSeen = false;
            forEachDescendant(d.windows, s, window, inspectNet2PhoneCallWindow);
            if (s.acceptSeen && s.brandLabelSeen) {
                s.net2PhoneCallWindow = window;
                s.ringRequested = true;
            }
        });
    }
}

bool isSjPhoneMainWindow(WindowSystem& w, Window window, const std::string& title)
{
    if (equalsIgnoringCase(title, "SJphone"))
        return true;
    const bool needsDialog = equalsIgnoringCase(title, "BlueTalk") || contains(title, "Talk");
    return needsDialog && contains(w.className(window), "#32770");
}

void discoverSjPhone(Discovery& d, Window window, const std::string& title)
{
    // Both tests look at the title first, so that the class name, and the image
    // name (the costly part), are read only for windows that could pass.
    const bool incoming = contains(title, "Incoming Call");
    const bool main = isSjPhoneMainWindow(d.windows, window, title);
    if ((!incoming && !main) || !contains(d.windows.imageName(window), "SJphone"))
        return;
    if (incoming) {
        locked(d, [&](SoftphoneWindowState& s) {
            s.ringRequested = true;
            forEachDescendant(d.windows, s, window, findSjPhoneAcceptButton);
            s.sjPhoneCallWindow = window;
        });
    }
    if (main) {
        locked(d, [&](SoftphoneWindowState& s) {
            s.targetWindow = window;
            s.sjPhoneRunning = true;
            forEachDescendant(d.windows, s, window, collectSjPhoneControls);
        });
    }
}

} // namespace

void discoverWindow(Discovery& d, Window window)
{
    const std::string title = d.windows.title(window);
    switch (d.host.selectedSoftphone()) {
    case kSkype:
        if (contains(title, "Skype") && contains(d.windows.className(window), "tSkMainForm")) {
            d.state.setTargetWindow(window);
            d.host.searchSkypeNumberField(window);
        }
        break;
    case kNet2Phone: discoverNet2Phone(d, window, title); break;
    case kMsnMessenger:
        if (contains(title, "MSN Messenger")) {
            locked(d, [&](SoftphoneWindowState& s) {
                s.targetWindow = window;
                s.msnMessengerRunning = true;
            });
        }
        break;
    case kSjPhone: discoverSjPhone(d, window, title); break;
    case kXLite:
        if (contains(title, "X-Lite") && contains(d.windows.imageName(window), "X-Lite")) {
            locked(d, [&](SoftphoneWindowState& s) {
                s.targetWindow = window;
                s.xLiteRunning = true;
            });
        }
        break;
    case kEyeBeam:
        if ((beginsWith(title, "629 PC Phone") || beginsWith(title, "eyeBeam")) &&
            contains(d.windows.imageName(window), "629")) {
            locked(d, [&](SoftphoneWindowState& s) {
                s.targetWindow = window;
                s.eyeBeamRunning = true;
            });
        }
        break;
    default: break;
    }
}

void collectNet2PhoneControls(WindowSystem& w, SoftphoneWindowState& s, Window child)
{
    struct Slot {
        int id;
        int keypadIndex; // -1: not a keypad button
    };
    static constexpr Slot kKeypad[] = {{1007, 0}, {1008, 4}, {1009, 8},  {1010, 1}, {1011, 5}, {1012, 9},
                                       {1013, 2}, {1014, 6}, {1015, 10}, {1017, 3}, {1018, 7}, {1021, 11}};
    const int id = w.controlId(child);
    for (const Slot& slot : kKeypad)
        if (slot.id == id)
            s.keypadButtons[static_cast<std::size_t>(slot.keypadIndex)] = child;
    if (id == 1336)
        s.numberField = child;
    else if (id == 1337)
        s.dialButton = child;
    else if (id == 1355)
        s.hangUpButton = child;
}

void inspectNet2PhoneCallWindow(WindowSystem& w, SoftphoneWindowState& s, Window child)
{
    const std::string text = w.title(child);
    const int id = w.controlId(child);
    if (id == 1 && contains(text, "Accept")) {
        s.acceptSeen = true;
        s.acceptButton = child;
    }
    if (id == 1420 && contains(text, "Net2Phone"))
        s.brandLabelSeen = true;
}

void collectSjPhoneControls(WindowSystem& w, SoftphoneWindowState& s, Window child)
{
    struct Caption {
        const char* text;
        int keypadIndex;
    };
    static constexpr Caption kKeypad[] = {{"&1", 0}, {"&2", 4}, {"&3", 8}, {"&4", 1}, {"&5", 5},  {"&6", 9},
                                          {"&7", 2}, {"&8", 6}, {"&9", 10}, {"&*", 3}, {"&0", 7}, {"&#", 11}};
    const std::string text = w.title(child);
    for (const Caption& caption : kKeypad)
        if (equalsIgnoringCase(text, caption.text))
            s.keypadButtons[static_cast<std::size_t>(caption.keypadIndex)] = child;
    if (equalsIgnoringCase(text, "&Dial"))
        s.dialButton = child;
    else if (equalsIgnoringCase(text, "&Hangup"))
        s.hangUpButton = child;
}

void findSjPhoneAcceptButton(WindowSystem& w, SoftphoneWindowState& s, Window child)
{
    if (contains(w.title(child), "Accept"))
        s.acceptButton = child;
}

namespace {

struct StatusTexts {
    const char* running;
    const char* searching;
};

constexpr StatusTexts kStatus[] = {
    {"Net2Phone is running", "Searching For Net2Phone"},
    {"MSN Messenger is running", "Searching For MSN Messenger"},
    {"SJ Phone is running", "Searching For SJ Phone"},
    {"X-Lite is running", "Searching For X-Lite"},
    {"eyeBeam is running", "Searching For eyeBeam"},
};

bool running(const SoftphoneWindowState& s, std::int32_t index)
{
    switch (index) {
    case kNet2Phone: return s.net2PhoneRunning;
    case kMsnMessenger: return s.msnMessengerRunning;
    case kSjPhone: return s.sjPhoneRunning;
    case kXLite: return s.xLiteRunning;
    case kEyeBeam: return s.eyeBeamRunning;
    default: return false;
    }
}

std::uint32_t cycle(Discovery& d, bool& pollerRinging)
{
    if (d.host.selectedSoftphone() < 0)
        return kPollerCycleMs;

    // The flags are cleared under the mutex too, so that no key adapter reads
    // them while they change; if it cannot be had they stay as the last cycle left them.
    if (auto s = d.state.lock(kScanWindowWaitMs)) {
        s->ringRequested = false;
        s->net2PhoneRunning = s->msnMessengerRunning = s->sjPhoneRunning = false;
        s->xLiteRunning = s->eyeBeamRunning = false;
    }

    for (Window window : d.windows.topLevelWindows())
        discoverWindow(d, window);
    d.windows.discoveryWalkEnded();

    const std::int32_t selected = d.host.selectedSoftphone();
    if (selected == kSkype)
        return kSkypeCycleMs;

    if (selected >= kNet2Phone && selected <= kEyeBeam) {
        // The status line is set after the mutex is let go: setting it waits for
        // the main window, which may itself be waiting for the mutex.
        std::optional<bool> found;
        if (auto s = d.state.lock(kScanWindowWaitMs))
            found = running(*s, selected);
        const StatusTexts& texts = kStatus[selected - kNet2Phone];
        if (found)
            d.host.setStatusLine(*found ? texts.running : texts.searching);
    }

    if (d.state.ringRequested()) {
        if (!pollerRinging) {
            d.host.flashLedPattern(3);
            d.host.turnOnBuzzer(1);
        }
        pollerRinging = true;
    } else if (pollerRinging) {
        d.host.flashLedPattern(1);
        d.host.turnOnBuzzer(0);
        pollerRinging = false;
    }
    return kPollerCycleMs;
}

} // namespace

void pollerCycle(Discovery& d, platform::Clock& clock, bool& pollerRinging)
{
    std::uint32_t waitMs = kPollerCycleMs;
    try {
        waitMs = cycle(d, pollerRinging);
    } catch (...) {
        // A failed cycle is forgotten. The usual wait still follows, so that a
        // failure that repeats every cycle does not spin the thread.
    }
    clock.sleepMs(waitMs);
}

} // namespace softphones
