#include <sipwatch/win/capture.h>
#include <sipwatch/win/winsock.h>

#include <sipwatch/sip_watcher.h>

#include <platform/win/thread.h>

#include <atomic>

namespace sipwatch {

namespace {

constexpr WORD kWinsockVersion = 0x0102;
constexpr int kHostNameSize = 255;

// Sends of the watcher's thread (or threads) under way, by message.
std::atomic<int> g_ringOnInFlight{0};
std::atomic<int> g_ringOffInFlight{0};

void sendRing(HWND mainWindow, UINT message, std::atomic<int>& inFlight)
{
    inFlight.fetch_add(1);
    ::SendMessageA(mainWindow, message, 0, 0);
    inFlight.fetch_sub(1);
}

void capture(SipHooks hooks)
{
    win::WinsockSession winsock(kWinsockVersion);
    if (!winsock.ok())
        return;
    // Without a first address there is nothing to bind or open, and no
    // packet could be addressed to this host either.
    const auto addresses = win::WinsockHostAddresses(kHostNameSize).lookup();
    if (!addresses || addresses->empty())
        return;
    const Ipv4Address first = addresses->front();
    win::PacketExaminer examiner(std::move(hooks));
    // The raw socket needs administrator rights (and Wine has none); the
    // packet-capture library is the other way to the same packets.
    if (!win::captureWithRawSocket(first, examiner))
        win::captureWithPacketLibrary(first, examiner);
}

} // namespace

UINT ringOnMessageId()
{
    static const UINT id = ::RegisterWindowMessageA("XLite_RING_ON");
    return id;
}

UINT ringOffMessageId()
{
    static const UINT id = ::RegisterWindowMessageA("XLite_RING_OFF");
    return id;
}

SipHooks ringMessageHooks(HWND mainWindow)
{
    const UINT ringOn = ringOnMessageId();
    const UINT ringOff = ringOffMessageId();
    SipHooks hooks;
    hooks.invite = [mainWindow, ringOn](int) { sendRing(mainWindow, ringOn, g_ringOnInFlight); };
    hooks.cancel = [mainWindow, ringOff](int) { sendRing(mainWindow, ringOff, g_ringOffInFlight); };
    hooks.accept = hooks.cancel;
    return hooks;
}

bool watcherSending(UINT message)
{
    if (message == 0 || !::InSendMessage())
        return false;
    if (message == ringOnMessageId())
        return g_ringOnInFlight.load() > 0;
    if (message == ringOffMessageId())
        return g_ringOffInFlight.load() > 0;
    return false;
}

void StartSipWatcher(SipHooks hooks)
{
    try {
        platform::win::startThread([hooks = std::move(hooks)]() mutable { capture(std::move(hooks)); },
                                   THREAD_PRIORITY_BELOW_NORMAL);
    } catch (...) {
        // Without its thread the watcher is simply absent.
    }
}

} // namespace sipwatch
