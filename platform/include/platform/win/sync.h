#pragma once
// A lock for data shared between threads of one process, usable with
// std::lock_guard: a slim reader/writer lock, which needs no set-up or clean-up
// and so is safe in objects that live until the process ends.

#include <windows.h>

namespace platform::win {

class SrwMutex {
public:
    SrwMutex() = default;
    SrwMutex(const SrwMutex&) = delete;
    SrwMutex& operator=(const SrwMutex&) = delete;

    void lock() noexcept { ::AcquireSRWLockExclusive(&lock_); }
    void unlock() noexcept { ::ReleaseSRWLockExclusive(&lock_); }
    // For SleepConditionVariableSRW, with the lock held.
    SRWLOCK* native() noexcept { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

} // namespace platform::win
