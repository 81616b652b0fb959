/*
 * Waits for a Win32 mutex; both a plain wait and an abandoned one end owning it.
 */
#include <platform/win/mutex.h>

namespace platform::win {

bool waitOwned(HANDLE mutex, DWORD timeoutMs) noexcept
{
    if (!mutex)
        return false;
    const DWORD r = ::WaitForSingleObject(mutex, timeoutMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

} // namespace platform::win
