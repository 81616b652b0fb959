#pragma once
// Ownership of a lock for one scope: waited for a bounded time, and released on
// leaving only when it was obtained. Lock offers bool acquire(std::uint32_t ms),
// true once owned, and void release(). Moving hands the ownership on: the lock
// is released once, by whoever holds it last.

#include <cstdint>
#include <utility>

namespace platform {

template <typename Lock>
class Ownership {
public:
    // Owns nothing.
    Ownership() noexcept = default;

    // Waits up to `attempts` times timeoutMs.
    Ownership(Lock& lock, std::uint32_t timeoutMs, int attempts = 1) : lock_(&lock)
    {
        for (int i = 0; i < attempts && !owned_; ++i)
            owned_ = lock_->acquire(timeoutMs);
    }
    ~Ownership() { release(); }

    Ownership(Ownership&& other) noexcept
        : lock_(std::exchange(other.lock_, nullptr)), owned_(std::exchange(other.owned_, false))
    {
    }
    Ownership& operator=(Ownership&& other) noexcept
    {
        if (this != &other) {
            release();
            lock_ = std::exchange(other.lock_, nullptr);
            owned_ = std::exchange(other.owned_, false);
        }
        return *this;
    }
    Ownership(const Ownership&) = delete;
    Ownership& operator=(const Ownership&) = delete;

    bool owned() const noexcept { return owned_; }
    explicit operator bool() const noexcept { return owned_; }

    // Early release; the destructor then does nothing.
    void release() noexcept
    {
        if (owned_) {
            owned_ = false;
            lock_->release();
        }
    }

private:
    Lock* lock_ = nullptr;
    bool owned_ = false;
};

} // namespace platform
