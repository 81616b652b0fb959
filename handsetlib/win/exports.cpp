// The library's exports; each one catches everything, since an exception must
// never unwind into the caller.

#define QUORVEX_BUILDING
#include <quorvex/quorvex.h>

#include <handsetlib/win/library.h>

using quorvex::win::Library;

extern "C" {

BOOL WINAPI InitCM108Control(HWND app, UINT deviceAdded, UINT deviceRemoved, UINT deviceChanged, UINT keyUp,
                             UINT keyDown, UINT volumeA, UINT volumeB)
{
    try {
        return Library::instance().init(
            {app, deviceAdded, deviceRemoved, deviceChanged, keyUp, keyDown, volumeA, volumeB});
    } catch (...) {
        // init itself returns TRUE on every path, so an exception reports the same result.
        return TRUE;
    }
}

int WINAPI TurnOnBuzzer(int on)
{
    try {
        return Library::instance().turnOnBuzzer(on);
    } catch (...) {
        // turnOnBuzzer always returns 0, so a failure looks like a normal return to the caller.
        return 0;
    }
}

void WINAPI FlashLEDPattern(int pattern)
{
    try {
        Library::instance().flashLedPattern(pattern);
    } catch (...) {
    }
}

BOOL WINAPI CloseCM108Control(void)
{
    try {
        return Library::instance().close();
    } catch (...) {
        // close also returns TRUE in every case.
        return TRUE;
    }
}

void WINAPI FlashLED2Pattern(int pattern)
{
    try {
        Library::instance().flashLed2Pattern(pattern);
    } catch (...) {
    }
}

HANDLE WINAPI StartACK(void)
{
    try {
        return Library::instance().startAck();
    } catch (...) {
        // Null is also what startAck returns when it cannot create its stop event or its thread.
        return nullptr;
    }
}

void WINAPI StopACK(void)
{
    try {
        Library::instance().stopAck();
    } catch (...) {
    }
}

} // extern "C"
