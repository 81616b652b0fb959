#pragma once
// The SIP call watcher: it rings the handset for X-Lite and eyeBeam when it sees
// an INVITE reach this host, and silences it on the next SIP message.

#include <sipwatch/core/sip_packet.h>

#include <windows.h>

namespace sipwatch {

// Hooks that send "XLite_RING_ON" (an INVITE) and "XLite_RING_OFF" (any other
// SIP message) to the window with SendMessageA.
SipHooks ringMessageHooks(HWND mainWindow);

// Identifiers of the two messages, registered once on first use.
UINT ringOnMessageId();
UINT ringOffMessageId();

// For the window, on receipt of either message: any program can send or post
// them, so it is taken only while the watcher itself is sending that message.
bool watcherSending(UINT message);

// Starts the capture thread at below-normal priority with these hooks and
// returns at once. Failures inside end the thread quietly.
void StartSipWatcher(SipHooks hooks);

} // namespace sipwatch
