/*
 * Turns handset key codes into actions on softphone windows, with one public function per
 * softphone that returns early while that softphone is not running. Each call carries a code and
 * whether it is a release. Actions go through the context's Desktop: raising windows, clicking
 * stored buttons, typing keys, and showing or hiding windows. Some fields of SoftphoneWindowState,
 * such as the accept button, are cleared once used, and the context's windowToggle is shared by
 * the adapters.
 */
#include <softphones/core/softphone_adapters.h>

namespace softphones {

namespace {

constexpr int kHash = 12;
constexpr int kNo = 13;
constexpr int kYes = 14;
constexpr int kSkypeKey = 15;
constexpr int kHangUp = 16;
constexpr int kHook = 17;
constexpr int kShowHide = 18;
constexpr int kUp = 19;
constexpr int kDown = 20;

// Codes 1..12 are the keypad, star and hash included.
bool isKeypad(int code) { return code >= 1 && code <= 12; }

// Digits of the keypad codes 1..11; star (4) and hash (12) are typed otherwise.
constexpr int kDigitOfCode[12] = {1, 4, 7, -1, 2, 5, 8, 0, 3, 6, 9, -1};

// --- Net2Phone -------------------------------------------------------------

void net2PhoneAnswerOrDial(AdapterContext& c, SoftphoneWindowState& s)
{
    Desktop& d = c.desktop;
    // A stored accept button means a call is waiting: the buzzer is turned off, the button is
    // clicked, and it is cleared so that a later Yes dials instead.
    if (s.acceptButton) {
        c.handset.turnOnBuzzer(0);
        if (s.net2PhoneCallWindow) {
            raiseWindow(d, s.net2PhoneCallWindow);
            s.net2PhoneCallWindow = nullptr;
        }
        d.clock.sleepMs(400);
        clickButton(d, s.acceptButton, 3, 200);
        s.acceptButton = nullptr;
    } else if (!d.windows.isVisible(s.hangUpButton)) {
        // Dials only while the hang-up button is hidden.
        clickButton(d, s.dialButton, 1);
    }
}

// --- SJ Phone --------------------------------------------------------------

void sjPhoneAnswer(AdapterContext& c, SoftphoneWindowState& s)
{
    Desktop& d = c.desktop;
    // Cleared so that a later Yes dials instead of answering again.
    s.ringRequested = false;
    d.windows.setForeground(s.sjPhoneCallWindow);
    d.windows.setActive(s.sjPhoneCallWindow);
    d.clock.sleepMs(500);
    enterPress(d);
    clickButton(d, s.acceptButton, 3);
}

void sjPhoneRaise(Desktop& d, Window target)
{
    // Read before raising, which changes it; Enter is pressed only for a window that was hidden
    // and is still iconic.
    const bool visible = d.windows.isVisible(target);
    raiseWindow(d, target);
    if (!visible && d.windows.isIconic(target))
        enterPress(d);
}

// --- X-Lite and eyeBeam ----------------------------------------------------

enum class Typed { XLite, EyeBeam };

void typedKey(AdapterContext& c, Typed which, bool running, int code, bool released, Window window)
{
    Desktop& d = c.desktop;
    if (!window || !running)
        return;
    // X-Lite ignores every release but hook; eyeBeam brings its window forward on any release, but
    // types only for hook.
    if (released && code != kHook && which == Typed::XLite)
        return;
    bringToFront(d, window, 100);
    if (released) {
        if (code == kHook)
            enterTap(d);
        return;
    }
    // For example, code 5 reads index 4 and types digit 2; code 4 reads -1 and falls through to
    // the star case.
    if (isKeypad(code) && kDigitOfCode[code - 1] >= 0) {
        digitTap(d, kDigitOfCode[code - 1]);
        return;
    }
    switch (code) {
    case 4: starTap(d); break;
    case kHash: typeHashKey(d); break;
    case kNo:
        endPress(d);
        backspacePress(d);
        break;
    case kYes: enterTap(d); break;
    case kSkypeKey: backspaceTap(d); break;
    case kHangUp:
    case kHook:
        sendCtrlH(d);
        // Only X-Lite hides its window after Ctrl+H, waiting 200 ms first.
        if (which == Typed::XLite) {
            d.clock.sleepMs(200);
            d.windows.show(window, ShowCommand::Hide);
        }
        break;
    case kShowHide: flipWindowToggle(d, window, c.windowToggle); break;
    default: break;
    }
}

} // namespace

void net2PhoneKey(AdapterContext& c, SoftphoneWindowState& s, int code, bool released)
{
    Desktop& d = c.desktop;
    if (!s.net2PhoneRunning)
        return;
    // Loaded once, so every step of this key acts on the same window.
    const Window target = s.targetWindow.load();

    if (released) {
        if (code == kHook) {
            raiseWindow(d, target);
            if (s.acceptButton) {
                clickButton(d, s.acceptButton, 1);
                s.acceptButton = nullptr;
            }
        }
        return;
    }
    // A hook press clears the number field and hides the window; the release, handled above,
    // raises it and clicks any waiting accept button.
    if (code == kHook) {
        d.windows.setText(s.numberField, "");
        d.windows.show(target, ShowCommand::Hide);
        return;
    }

    raiseWindow(d, target);
    if (d.windows.isIconic(target))
        enterPress(d);
    d.clock.sleepMs(50);

    if (isKeypad(code)) {
        // The keypad buttons are indexed by code - 1, so code 1 clicks element 0.
        clickButton(d, s.keypadButtons[static_cast<std::size_t>(code - 1)], 1);
        return;
    }
    switch (code) {
    case kNo:
        rightPress(d);
        backspacePress(d);
        break;
    case kYes: net2PhoneAnswerOrDial(c, s); break;
    case kSkypeKey:
        d.windows.setForeground(s.numberField);
        rightPress(d);
        backspacePress(d);
        break;
    case kHangUp:
        // With no call to hang up, the window is hidden and the toggle is marked hidden, so the
        // next show/hide raises it.
        if (d.windows.isVisible(s.hangUpButton)) {
            clickButton(d, s.hangUpButton, 1);
        } else {
            d.windows.show(target, ShowCommand::Hide);
            c.windowToggle = true;
        }
        break;
    case kShowHide:
        // Net2Phone reads the shared toggle the other way round: true means hidden.
        if (c.windowToggle) {
            raiseWindow(d, target);
            c.windowToggle = false;
        } else {
            d.windows.show(target, ShowCommand::Hide);
            c.windowToggle = true;
        }
        break;
    default: break;
    }
}

void msnMessengerKey(AdapterContext& c, SoftphoneWindowState& s, int code, bool released)
{
    Desktop& d = c.desktop;
    if (!s.msnMessengerRunning)
        return;
    const Window target = s.targetWindow.load();
    // Shared by the hook release and the Skype key.
    const auto answer = [&] {
        bringToFront(d, target, 200);
        d.clock.sleepMs(300);
        rightAltA3(d);
    };

    if (released) {
        if (code == kHook)
            answer();
        return;
    }
    switch (code) {
    case kYes: enterPress(d); break;
    case kSkypeKey: answer(); break;
    case kShowHide: flipWindowToggle(d, target, c.windowToggle); break;
    case kUp: upPress(d); break;
    case kDown: downPress(d); break;
    default: break;
    }
}

void sjPhoneKey(AdapterContext& c, SoftphoneWindowState& s, int code, bool released)
{
    Desktop& d = c.desktop;
    const Window target = s.targetWindow.load();
    if (!s.sjPhoneRunning || !target)
        return;
    if (released && code == kHangUp)
        return;
    // A hook press while the toggle is set hides the window and resets the toggle, then continues
    // with the raise below.
    if (!released && code == kHook && c.windowToggle) {
        c.windowToggle = false;
        d.windows.show(target, ShowCommand::Hide);
    }
    // Answers on the hook release without checking or clearing the accept button, unlike the Yes
    // path below.
    if (released && code == kHook && s.ringRequested && s.sjPhoneCallWindow)
        sjPhoneAnswer(c, s);

    sjPhoneRaise(d, target);
    // Releases go no further than the raise.
    if (released)
        return;

    if (isKeypad(code)) {
        // The window is activated first, then the stored keypad button receives a double-click
        // message.
        d.windows.sendMessage(target, msg::kActivateTopLevel, 1, 1);
        d.windows.sendMessage(s.keypadButtons[static_cast<std::size_t>(code - 1)], msg::kLButtonDblClk, 0, 0);
        return;
    }
    switch (code) {
    case kNo:
    case kSkypeKey:
        endPress(d);
        backspacePress(d);
        break;
    case kYes:
        // While ringing, Yes answers only when both the accept button and the call window are
        // known; otherwise it clicks dial twice.
        if (s.ringRequested) {
            if (s.acceptButton && s.sjPhoneCallWindow) {
                sjPhoneAnswer(c, s);
                s.acceptButton = nullptr;
            }
        } else {
            clickButton(d, s.dialButton, 2);
        }
        break;
    case kHangUp:
        clickButton(d, s.hangUpButton, 3);
        d.clock.sleepMs(100);
        d.windows.show(target, ShowCommand::Hide);
        break;
    case kHook:
        clickButton(d, s.hangUpButton, 3);
        d.windows.show(target, ShowCommand::Hide);
        break;
    case kShowHide: flipWindowToggle(d, target, c.windowToggle); break;
    default: break;
    }
}

void xLiteKey(AdapterContext& c, SoftphoneWindowState& s, int code, bool released, Window window)
{
    // X-Lite and eyeBeam share typedKey and differ only in release handling and in hiding after a
    // hang-up.
    typedKey(c, Typed::XLite, s.xLiteRunning, code, released, window);
}

void eyeBeamKey(AdapterContext& c, SoftphoneWindowState& s, int code, bool released, Window window)
{
    typedKey(c, Typed::EyeBeam, s.eyeBeamRunning, code, released, window);
}

} // namespace softphones
