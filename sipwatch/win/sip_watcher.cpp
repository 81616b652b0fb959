#include <sipwatch/win/capture.h>
#include <sipwatch/win/winsock.h>

#include <sipwatch/sip_watcher.h>

#include <platform/win/thread.h>

namespace sipwatch {

namespace {

constexpr WORD kWinsockVersion = 0x0102;
constexpr int kHostNameSize = 255;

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

SipHooks ringMessageHooks(HWND mainWindow)
{
    const UINT ringOn = ::RegisterWindowMessageA("XLite_RING_ON");
    const UINT ringOff = ::RegisterWindowMessageA("XLite_RING_OFF");
    SipHooks hooks;
    hooks.invite = [mainWindow, ringOn](int) { ::SendMessageA(mainWindow, ringOn, 0, 0); };
    hooks.cancel = [mainWindow, ringOff](int) { ::SendMessageA(mainWindow, ringOff, 0, 0); };
    hooks.accept = hooks.cancel;
    return hooks;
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
