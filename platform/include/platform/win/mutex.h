#pragma once
// Win32 mutexes waited for a bounded time. An abandoned mutex (its last owner
// died holding it) counts as owned: the waiter really owns it then.

#include <platform/ownership.h>

#include <windows.h>

namespace platform::win {

// True when the wait ended with ownership (signalled or abandoned).
bool waitOwned(HANDLE mutex, DWORD timeoutMs) noexcept;

// A mutex handle as a lock for platform::Ownership; the handle stays the caller's.
class MutexLock {
public:
    explicit MutexLock(HANDLE mutex) noexcept : mutex_(mutex) {}
    bool acquire(std::uint32_t timeoutMs) noexcept { return waitOwned(mutex_, timeoutMs); }
    void release() noexcept { ::ReleaseMutex(mutex_); }

private:
    HANDLE mutex_;
};

// Ownership of a mutex handle for one scope. Not movable: the ownership
// refers to the lock beside it.
class MutexOwnership {
public:
    MutexOwnership(HANDLE mutex, DWORD timeoutMs) noexcept : lock_(mutex), ownership_(lock_, timeoutMs) {}
    MutexOwnership(const MutexOwnership&) = delete;
    MutexOwnership& operator=(const MutexOwnership&) = delete;

    bool owned() const noexcept { return ownership_.owned(); }
    explicit operator bool() const noexcept { return ownership_.owned(); }
    void release() noexcept { ownership_.release(); }

private:
    MutexLock lock_;
    Ownership<MutexLock> ownership_;
};

} // namespace platform::win
