/*
 * Routes one handset key event to the handler of the selected softphone. The library code is first
 * swapped for YES and NO, and a press of a ringer-silencing code turns the ringer off and pauses.
 * Skype is then called directly. Every other adapter runs only while the host's scan-window mutex
 * is held, taken through a small lock wrapper and a scoped ownership guard.
 */
#include <app/core/key_routing.h>

#include <platform/ownership.h>

namespace app {

namespace {

// The scan-window mutex as the host offers it.
class ScanWindowLock {
public:
    explicit ScanWindowLock(KeyRoutingHost& host) : host_(host) {}
    bool acquire(std::uint32_t timeoutMs) { return host_.acquireScanWindow(timeoutMs); }
    void release() { host_.releaseScanWindow(); }

private:
    KeyRoutingHost& host_;
};

// Checked on the exchanged code. Library codes 13 and 14 swap onto each other, so both still
// silence the ringer.
bool silencesRinger(int code)
{
    return code == 13 || code == 14 || code == 16;
}

} // namespace

KeyRouting routeKey(KeyRoutingHost& host, platform::Clock& clock, KeyDirection direction, int libraryCode,
                    SoftphoneIndex selected)
{
    const int code = exchangeYesNo(libraryCode);
    const bool down = direction == KeyDirection::Down;

    // Whatever is selected: the ringer must stop before the call is answered or ended.
    if (down && silencesRinger(code)) {
        host.turnOnBuzzer(0);
        clock.sleepMs(kAnswerKeyPauseMs);
    }

    if (selected == kSkype) {
        host.skypeKey(code, down, host.skypeCallFlags());
        return KeyRouting::Skype;
    }
    if (!isSoftphone(selected))
        return KeyRouting::NoSoftphone;

    ScanWindowLock lock(host);
    // Tries up to kScanWindowWaitAttempts waits of kScanWindowWaitMs each. The guard lives to the
    // end of the function, so the adapter call below runs while it is held.
    const platform::Ownership<ScanWindowLock> owned(lock, kScanWindowWaitMs, kScanWindowWaitAttempts);
    if (!owned)
        return KeyRouting::Dropped;

    const bool released = !down;
    switch (selected) {
    case kNet2Phone: host.net2PhoneKey(code, released); break;
    case kMsnMessenger: host.msnMessengerKey(code, released); break;
    case kSjPhone: host.sjPhoneKey(code, released); break;
    case kXLite: host.xLiteKey(code, released, host.targetWindow()); break;
    case kEyeBeam: host.eyeBeamKey(code, released, host.targetWindow()); break;
    default: break;
    }
    return KeyRouting::Adapter;
}

} // namespace app
